// pelimor-cli write PAGE and pelimor-cli selftest: what a page's write button and a self-test button do, to
// the first device present.

#include "cli/cli_messages.h"
#include "cli/command.h"
#include "cli/exit_codes.h"
#include "cli/first_device_link.h"
#include "cli/json_output.h"
#include "workflow/provisioning.h"

#include <array>
#include <optional>
#include <vector>

namespace {

// The word for the JSON outcome. The switch has no default, so a compiler that checks enum
// switches can point out a missing case; without one, a new outcome would read as a failed write.
std::u16string_view outcomeName(ActionOutcome outcome) {
    switch (outcome) {
    case ActionOutcome::Done:
        return u"done";
    case ActionOutcome::Refused:
        return u"refused";
    case ActionOutcome::NoDevice:
        return u"no-device";
    case ActionOutcome::SendFailed:
        break;
    }
    return u"write-failed";
}

// Goes with outcomeName: an outcome added there needs its case here too.
int exitCodeOf(ActionOutcome outcome) {
    switch (outcome) {
    case ActionOutcome::Done:
        return ExitCode::done;
    case ActionOutcome::Refused:
        return ExitCode::refused;
    case ActionOutcome::NoDevice:
        return ExitCode::noDevice;
    case ActionOutcome::SendFailed:
        break;
    }
    return ExitCode::writeFailed;
}

// Tells the result once and returns its exit code. As text, success goes to the output and all
// else to the error stream; with JSON, every outcome is printed the same way as one line.
int report(const Invocation& invocation, CliSystem& system, const ActionResult& result,
           const FirstDeviceLink& link) {
    const std::u16string message = outcomeText(result, invocation.language);
    // A refusal names no device, and an access problem is looked up only when no device was found,
    // where it can help to explain that.
    const std::u16string device =
        result.outcome == ActionOutcome::Refused ? std::u16string() : link.devicePath();
    const std::optional<AccessProblem> access =
        result.outcome == ActionOutcome::NoDevice ? link.accessRefused() : std::nullopt;
    const int exitCode = exitCodeOf(result.outcome);
    if (invocation.json) {
        JsonObject object;
        object.addText("action", result.action == ActionKind::Write ? u"write" : u"selftest");
        if (result.action == ActionKind::Write) {
            object.addText("page", nameOfPage(result.page));
        }
        object.addText("outcome", outcomeName(result.outcome));
        object.addNumber("exitCode", exitCode);
        object.addText("message", message);
        // From here on the members depend on the case, so whoever reads the JSON must allow for a
        // missing reason, device, identity or detail.
        if (result.outcome == ActionOutcome::Refused) {
            object.addText("reason", result.refusal);
        }
        if (!device.empty()) {
            object.addText("device", device);
        }
        if (!result.identity.empty()) {
            object.addUtf8("identity", result.identity);
        }
        if (access) {
            object.addText("detail", accessText(*access, invocation.language));
        }
        printJsonLine(system, object.str());
    } else if (result.outcome == ActionOutcome::Done) {
        system.writeOut(message + u"\n");
    } else {
        system.writeErr(message + u"\n");
        if (access) {
            system.writeErr(accessText(*access, invocation.language) + u"\n");
        }
    }
    return exitCode;
}

// How a prompt names a secret field: as the dialog's messages name it in the language.
std::u16string_view promptName(const FieldSpec& field, UiLanguage language) {
    struct Name {
        std::u16string_view key;
        std::u16string_view english;
        std::u16string_view chinese;
    };
    // A secret field that is not listed is prompted for by its key, so a new one works without an
    // entry here.
    static constexpr std::array<Name, 2> names{{
        {u"deviceSecret", u"DeviceSecret", u"DeviceSecret"},
        {u"password", u"password", u"密码"},
    }};
    for (const Name& name : names) {
        if (name.key == field.key) {
            return language == UiLanguage::Chinese ? name.chinese : name.english;
        }
    }
    return field.key;
}

// The page's check of the values, with each secret still to be typed taken as given: what refuses a write
// whatever secret is typed, before anyone types one.
std::optional<ActionResult> refusedWhateverTyped(const PageValues& values,
                                                 const std::vector<const FieldSpec*>& toType) {
    // A copy, so that the caller's values do not keep the question marks. These just fill the
    // fields, so that a secret still to be typed is not what the check finds missing.
    PageValues trial = values;
    for (const FieldSpec* field : toType) {
        trial.setText(field->key, u"?");
    }
    PreparedWrite prepared = prepareWrite(trial);
    // The copy and the prepared JSON can both hold secrets read from their sources, so both are
    // wiped before either return.
    trial.wipe();
    wipe(prepared.payload.json);
    if (prepared.payload.ok) {
        return std::nullopt;
    }
    return ActionResult{
        ActionKind::Write, prepared.page, ActionOutcome::Refused, prepared.payload.message, {}};
}

} // namespace

// Gathers values from the arguments, then secrets from their sources, then typed secrets, and
// writes last. invocation.page must be set, as it is used without a check. Once values exists,
// each return is preceded by a wipe.
int runWrite(const Invocation& invocation, CliSystem& system) {
    auto made = pageValuesOf(*invocation.page, invocation.fields);
    if (const auto* refused = std::get_if<CliError>(&made)) {
        return refuse(invocation, *refused, system);
    }
    PageValues values = std::get<PageValues>(std::move(made));
    // Secrets from their sources first; those without one are typed at a prompt, when there is a terminal.
    std::vector<const FieldSpec*> toType;
    for (const FieldSpec& field : pageSpec(*invocation.page).fields) {
        if (!isSecretField(field)) {
            continue;
        }
        const auto source = invocation.fields.secretSources.find(std::u16string(field.key));
        if (source == invocation.fields.secretSources.end()) {
            // Without a terminal the secret stays unset, and the outcome is left to writePage.
            if (system.inputIsTerminal()) {
                // The pointer stays good, since the page's fields belong to the constant
                // catalogue.
                toType.push_back(&field);
            }
            continue;
        }
        auto secret = readSecret(field, source->second, system);
        if (const auto* refused = std::get_if<CliError>(&secret)) {
            values.wipe();
            return refuse(invocation, *refused, system);
        }
        values.setText(field.key, std::get<std::u16string>(std::move(secret)));
    }
    // Made after the sources are read, so a secret that cannot be read ends the command first, and
    // before the trial check, whose refusal is reported with it.
    FirstDeviceLink link(system.station());
    if (!toType.empty()) {
        if (const std::optional<ActionResult> refused = refusedWhateverTyped(values, toType)) {
            values.wipe();
            return report(invocation, system, *refused, link);
        }
    }
    for (const FieldSpec* field : toType) {
        // If input ends at a prompt, that field stays as it was and the next one is still asked
        // for.
        if (std::optional<std::u16string> typed = system.readHidden(cliText(
                CliText::SecretPrompt, invocation.language, {promptName(*field, invocation.language)}))) {
            values.setText(field->key, std::move(*typed));
        }
    }
    const ActionResult result = writePage(link, values);
    // Wiped before the report, which needs only the result and the link.
    values.wipe();
    return report(invocation, system, result, link);
}

int runSelfTest(const Invocation& invocation, CliSystem& system) {
    FirstDeviceLink link(system.station());
    const ActionResult result = sendSelfTestCommand(link);
    // The same report as for a write, so a script can treat the outcomes and exit codes of both
    // alike.
    return report(invocation, system, result, link);
}
