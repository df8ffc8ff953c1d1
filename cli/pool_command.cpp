// pelimor-cli pool: what a person does to the pool of several stations besides running them.
//
//   pool setup --pool CONNINFO
//       makes the pool's schema (as the role that owns the pool), or says it is there
//   pool release --pool CONNINFO --claim N --reason TEXT [--by NAME] [--carried]
//       releases a claim set aside for its unit (interrupted, at a station that stopped): its identity is
//       free again, or, --carried, recorded as written on that claim's unit; recorded with who, when and why

#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/json_output.h"
#include "cli/option_values.h"
#include "cli/pool_texts.h"
#include "cli/message_values.h"
#include "config/text.h"
#include "pool/pool_admin.h"

#include <algorithm>

namespace {

// An empty argument is left out, so the message then gets no values at all.
CliError usageError(CliText text, std::u16string_view argument = {}) {
    CliError error{ExitCode::usage, text, {}};
    if (!argument.empty()) {
        error.arguments.emplace_back(argument);
    }
    return error;
}

// A text a person gives to be recorded: of a sensible length, without control characters.
bool isRecordText(std::u16string_view text) {
    // The length counts UTF-16 units, so a character outside the basic plane counts as two. The
    // ranges cover tab, line breaks, DEL and the controls from 0x80 to 0x9F.
    return !text.empty() && text.size() <= 500 && std::none_of(text.begin(), text.end(), [](char16_t c) {
        return c < 0x20 || (c >= 0x7F && c < 0xA0);
    });
}

// Runs one pool action and gives its exit code. It keeps references, so the invocation and the
// system must outlive it. The pool, and for a release the claim and the reason, are dereferenced
// without a test, so checkPool must have passed first. Both actions end in finish() on success or
// in fail() otherwise, refuse() being a way into fail().
class PoolCommand {
public:
    PoolCommand(const Invocation& asked, CliSystem& host)
        : invocation(asked), system(host), place(poolPlaceText(*asked.pool, asked.language)) {}

    // Whatever is not setup runs as a release; takePoolOption stores no other word.
    int run() { return invocation.poolAction == u"setup" ? setup() : release(); }

private:
    std::u16string text(CliText message, std::initializer_list<std::u16string_view> arguments = {}) const {
        return cliText(message, invocation.language, arguments);
    }

    int setup() {
        const PoolSetup setup = setUpPool(system.station(), toUtf8(*invocation.pool));
        // Looked at first: created and version are reported as a result only when there is no
        // refusal.
        if (setup.refusal) {
            return refuse(setup.refusal, setup.reason, setup.signIn, setup.version);
        }
        const std::u16string version = number(static_cast<std::uint64_t>(setup.version));
        // The same sentence serves as the plain output and as the JSON object's message.
        const std::u16string said =
            text(setup.created ? CliText::PoolSetUpMade : CliText::PoolSetUpThere, {version, place});
        JsonObject object = done(u"pool-setup", said);
        object.addBool("created", setup.created);
        object.addNumber("version", setup.version);
        return finish(object, said);
    }

    int release() {
        std::u16string by = invocation.by.value_or(u"");
        // checkPool refuses an empty --by, so empty here means the option was not given.
        if (by.empty()) {
            // Who ran the command, as the system names the user.
            for (const std::u16string_view variable : {u"USER", u"USERNAME", u"LOGNAME"}) {
                // The first variable that is set and not empty wins: with USER empty and USERNAME
                // set, USERNAME is used. If none will do, the name goes on empty.
                if (const std::optional<std::string> user = system.environmentVariable(variable);
                    user && !user->empty()) {
                    by = utf16(*user);
                    break;
                }
            }
        }
        const ReleaseOutcome outcome =
            releaseClaim(system.station(), toUtf8(*invocation.pool), *invocation.claim, toUtf8(by),
                         toUtf8(*invocation.reason), invocation.carried);
        // Comes before the switch, since the answer and the claim's details are used only when
        // there is no refusal.
        if (outcome.refusal) {
            return refuse(outcome.refusal, outcome.reason, outcome.signIn, outcome.version);
        }
        const std::u16string claim = number(*invocation.claim);
        const std::u16string row = number(outcome.row);
        const std::u16string identity = utf16(outcome.identity);
        const std::u16string batch = number(static_cast<std::uint64_t>(outcome.batch));
        switch (outcome.answer) {
        case ReleaseAnswer::Released: {
            const std::u16string said =
                text(invocation.carried ? CliText::ReleasedCarried : CliText::Released,
                     {claim, row, identity, batch});
            JsonObject object = done(u"pool-release", said);
            // The cast keeps the value, as positiveNumber lets through 18 digits at most.
            object.addNumber("claim", static_cast<std::int64_t>(*invocation.claim));
            object.addNumber("batch", outcome.batch);
            object.addNumber("row", static_cast<std::int64_t>(outcome.row));
            object.addUtf8("identity", outcome.identity);
            // What became of the identity: written on the unit with --carried, otherwise free to
            // be used again.
            object.addText("recorded", invocation.carried ? u"written" : u"free");
            return finish(object, said);
        }
        // The answers from here on release nothing and end in fail() with its default code,
        // ExitCode::refused.
        case ReleaseAnswer::NoClaim:
            return fail(text(CliText::ReleaseNoClaim, {claim}));
        case ReleaseAnswer::NotSetAside:
            return fail(text(CliText::ReleaseNotSetAside, {claim}));
        case ReleaseAnswer::UnderWay:
            return fail(text(CliText::ReleaseUnderWay, {claim, utf16(outcome.station)}));
        // Leaves the switch for the return below it, so the method returns a value on each path.
        case ReleaseAnswer::UnitCarries:
            break;
        }
        return fail(text(CliText::ReleaseUnitCarries, {claim, identity}));
    }

    // Starts the object with the members both actions share. Members keep the order of adding, so
    // the caller's own follow the message.
    JsonObject done(std::u16string_view action, const std::u16string& message) const {
        JsonObject object;
        object.addText("action", action);
        object.addText("outcome", u"done");
        object.addNumber("exitCode", ExitCode::done);
        object.addText("message", message);
        return object;
    }

    // Prints either the object or the sentence, not both.
    int finish(const JsonObject& object, const std::u16string& said) {
        if (invocation.json) {
            printJsonLine(system, object.str());
        } else {
            system.writeOut(said + u"\n");
        }
        return ExitCode::done;
    }

    // Setup and release report failure in types of their own, so the fields they share are passed
    // singly and put into a PoolStoreOpening, the form poolRefusalText takes. The exit code comes
    // from that text.
    int refuse(std::optional<PoolRefusal> refusal, const std::string& reason,
               const std::optional<SignInFailure>& signIn, int version) {
        PoolStoreOpening opening;
        opening.refusal = refusal;
        opening.reason = reason;
        opening.signIn = signIn;
        opening.version = version;
        const PoolRefusalText refused = poolRefusalText(opening, place, {}, {}, invocation.language);
        return fail(refused.message, refused.exitCode);
    }

    // A release the pool answered but did not make: the values were refused.
    int fail(const std::u16string& message, int code = ExitCode::refused) {
        // The outcome word follows the code: ExitCode::refused gives "refused", and a different
        // one, as refuse() can pass, gives "pool-refused".
        return sayRefusal(system, invocation.json,
                          invocation.poolAction == u"setup" ? u"pool-setup" : u"pool-release",
                          code == ExitCode::refused ? u"refused" : u"pool-refused", code, message);
    }

    const Invocation& invocation;
    CliSystem& system;
    std::u16string place;
};

} // namespace

// ACTION (setup or release) first, then --pool CONNINFO, --claim N, --reason TEXT, --by NAME (each also as
// --NAME=VALUE), --carried.
std::optional<std::variant<std::size_t, CliError>> takePoolOption(std::span<const std::u16string> arguments,
                                                                  std::size_t index, Invocation& invocation) {
    const std::u16string_view argument = arguments[index];
    // The first argument without a leading dash is the action. Once that is set, another bare word
    // matches no reader below and gets nullopt. This reader also accepts options ahead of the
    // action.
    if (invocation.poolAction.empty() && !argument.starts_with(u"-")) {
        if (argument != u"setup" && argument != u"release") {
            return usageError(CliText::PoolUnknownAction, argument);
        }
        invocation.poolAction = argument;
        return index + 1;
    }
    // Each name is paired with a pointer to the invocation's own field, so a match fills it
    // directly and takeTextOption sees when an option is repeated.
    for (const auto& [name, target] : {std::pair{std::u16string_view(u"--pool"), &invocation.pool},
                                       std::pair{std::u16string_view(u"--reason"), &invocation.reason},
                                       std::pair{std::u16string_view(u"--by"), &invocation.by}}) {
        if (OptionTaken taken = takeTextOption(arguments, index, name, *target)) {
            return taken;
        }
    }
    if (OptionTaken taken = takeFlag(arguments, index, u"--carried", invocation.carried)) {
        return taken;
    }
    // Read as text into a local, which hides an earlier --claim from takeTextOption; the test of
    // invocation.claim below catches the repeat instead.
    std::optional<std::u16string> claim;
    OptionTaken taken = takeTextOption(arguments, index, u"--claim", claim);
    // Taken without a claim is a refusal for a missing value, and not taken means another
    // argument; both are returned as they are.
    if (taken && claim) {
        const std::optional<std::uint64_t> value = positiveNumber(*claim);
        // A repeat is reported ahead of a bad number: "--claim 5 --claim x" is refused as given
        // twice.
        if (invocation.claim || !value) {
            return invocation.claim ? usageError(CliText::GivenTwice, u"--claim")
                                    : usageError(CliText::BadClaimNumber, *claim);
        }
        invocation.claim = value;
    }
    return taken;
}

// Checks what can be told only once the options have all been taken. It has to pass before
// runPool, which relies on the fields it requires. The first problem found is the one reported.
std::optional<CliError> checkPool(const Invocation& invocation) {
    if (invocation.poolAction.empty()) {
        return usageError(CliText::PoolNeedsAction);
    }
    if (!invocation.pool) {
        return usageError(CliText::PoolNeedsPool, invocation.poolAction);
    }
    if (std::optional<CliError> refused = poolConninfoRefusal(*invocation.pool)) {
        return refused;
    }
    // These four options belong to release alone; the first one given, in this order, is named in
    // the refusal.
    if (invocation.poolAction == u"setup") {
        for (const auto& [option, given] :
             {std::pair{u"--claim", invocation.claim.has_value()},
              std::pair{u"--reason", invocation.reason.has_value()},
              std::pair{u"--by", invocation.by.has_value()}, std::pair{u"--carried", invocation.carried}}) {
            if (given) {
                return usageError(CliText::OnlyWithRelease, option);
            }
        }
        return std::nullopt;
    }
    if (!invocation.claim || !invocation.reason) {
        return usageError(CliText::ReleaseNeeds);
    }
    // The reason is known to be present by now, while --by may be missing and is checked only when
    // given.
    for (const auto& [option, given] :
         {std::pair{u"--reason", invocation.reason}, std::pair{u"--by", invocation.by}}) {
        if (given && !isRecordText(*given)) {
            return usageError(CliText::BadReleaseText, option);
        }
    }
    return std::nullopt;
}

// The constructor dereferences the pool at once, so an invocation without one must not get this
// far.
int runPool(const Invocation& invocation, CliSystem& system) {
    return PoolCommand(invocation, system).run();
}
