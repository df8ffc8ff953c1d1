#pragma once

#include "config/page_catalogue.h"
#include "device/access_problem.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// The companion's own messages, in English and Chinese. The outcomes of writes and self-tests are the
// status line's texts (workflow/status_messages.h); these are what only a command line has.
enum class CliText : std::uint8_t {
    // The command line is wrong.
    NoCommand,
    UnknownCommand,         // {1} the command
    UnknownOption,          // {1} the option
    MissingValue,           // {1} the option
    BadLanguage,            // {1} the value
    NoPage,                 // {1} the page names
    UnknownPage,            // {1} the name, {2} the page names
    UnknownField,           // {1} the page, {2} the option, {3} the page's options
    UnknownFieldSuggestion, // {1} the page, {2} the option, {3} the option meant
    GivenTwice,             // {1} the field's option
    PlainSecret,            // {1} the field's key
    UnexpectedArgument,     // {1} its position
    ArgumentNotUtf8,        // {1} its position
    TryHelp,                // {1} the command
    // A value was refused.
    BadChoice,             // {1} the key, {2} the accepted values, {3} the value
    SecretFileMissing,     // {1} the key, {2} the file
    SecretFileIsDirectory, // {1} the key, {2} the file
    SecretFileNotRegular,  // {1} the key, {2} the file
    SecretFileUnreadable,  // {1} the key, {2} the file
    SecretFileTooLarge,    // {1} the key, {2} the file
    SecretFileLines,       // {1} the key, {2} the file
    SecretFileZeroByte,    // {1} the key, {2} the file
    SecretNotUtf8,         // {1} the key, {2} where it came from
    SecretEnvMissing,      // {1} the key, {2} the variable
    SecretPrompt,          // {1} the field's name
    // Devices.
    NoDevicePresent,
    DeviceUsed,
    AccessJoinGroup,  // {1} the node, {2} its mode, {3} its group, {4} the user
    AccessLogInAgain, // the same
    AccessAskForRule, // the same
    AccessNotADevice, // {1} the node, {2} its mode
    // Batches.
    ListStrayQuote,       // {1} the row
    ListOpenQuote,        // {1} the row
    ListNotUtf8,          // {1} the row
    ListZeroByte,         // {1} the row
    ListUtf16,            // {1} the row
    ListEmpty,            // {1} the row
    ListColumnTwice,      // {1} the row, {2} the column
    ListColumnAndOption,  // {1} the row, {2} the column, {3} the field
    ListNoIdentityColumn, // {1} the row, {2} the field
    ListFieldCount,       // {1} the row, {2} its values, {3} the header's columns
    ListBadChoice,        // {1} the row, {2} the column
    ListRefused,          // {1} the row, {2} the check's message
    ListDuplicate,        // {1} the row, {2} the earlier row
    ListByteOrderMark,    // {1} the row
    ListRepeatedHeader,   // {1} the row
    ListInvisible,        // {1} the row, {2} the column, {3} the character (U+XXXX)
    ListTooLarge,         // {1} the file
    ListUnreadable,       // {1} the file
    ListIgnoredColumns,   // {1} the columns
    ListSemicolons,       //
    ListRefusedSummary,   // {1} how many, {2} the file
    JournalHolderSession, // {1} the process, {2} the computer, {3} since when
    JournalHolderProcess, // {1} the process
    JournalHolderUnknown,
    JournalHeld,          // {1} the journal, {2} its holder
    JournalNotAFile,      // {1} the journal
    JournalIsLink,        // {1} the journal
    JournalCannotOpen,    // {1} the journal, {2} the system's reason
    JournalNotAJournal,   // {1} the file
    JournalDamaged,       // {1} the journal, {2} the line
    JournalForeign,       // {1} the journal, {2} the line
    JournalNewerFormat,   // {1} the journal
    JournalOtherPage,     // {1} the journal, {2} its page
    JournalOtherList,     // {1} the journal
    JournalOtherSettings, // {1} the journal
    JournalTornTail,
    JournalCannotWrite, // {1} the journal, {2} the system's reason
    JournalReplaced,    // {1} the journal
    JournalOutcomeLost, // {1} the journal, {2} the row, {3} the identity, {4} the unit
    BatchInterrupted,   // {1} the row, {2} the identity, {3} the unit
    BatchStart,         // {1} the page, {2} the identities, {3} written before, {4} to go, {5} the journal
    BatchDetachFirst,   // {1} the unit
    BatchCannotOpen,    // {1} the unit, {2} why
    DeviceBusy,
    DeviceGone,
    BatchAttach,   // {1} the row, {2} the identity
    PoolAttach,    // a station of a pool, which cannot promise the next row
    BatchWritten,  // {1} the identity, {2} the row, {3} the unit
    BatchFailed,   // {1} the identity, {2} the row, {3} the outcome
    BatchStopped,  // {1} written, {2} the identities
    BatchComplete, // {1} the identities
    BatchNeedsIdentities,
    BatchNeedsJournal,
    ReportOnlyJournal,
    ReportHeading,     // {1} the journal, {2} the page, {3} the identities, {4} the runs
    ReportCounts,      // {1} written, {2} failed, {3} interrupted, {4} remaining
    ReportInterrupted, // {1} the row, {2} the identity, {3} the device, {4} the time
    ReportUnderWay,    // {1} the row, {2} the identity, {3} the device, {4} the time
    ReportFailed,      // {1} the row, {2} the identity, {3} the device, {4} the time, {5} why
    // Units known by their serial numbers and slots.
    UnitSlot,              // {1} the slot
    UnitSerial,            // {1} the serial
    UnitNoSerial,          //
    UnitDetail,            // {1} the slot or device, {2} the serial
    BatchWrittenAgain,     // {1} the identity, {2} the row, {3} the unit
    BatchInterruptedUnit,  // {1} the row, {2} the identity, {3} the unit
    BatchCarries,          // {1} the unit, {2} the identity, {3} the row, {4} since when
    BatchNoSerialRefused,  // {1} the unit
    BatchSameUnit,         // {1} the unit, {2} the other device
    SlotWriting,           // {1} the identity
    SlotWritten,           // {1} the identity
    SlotFailed,            // {1} the identity
    SlotCarries,           // {1} the identity
    SlotRefused,           //
    ReportSetAside,        // {1} the row, {2} the identity, {3} the unit, {4} since when
    ReportWithoutSerial,   // {1} how many attempts
    SlotsNotAList,         //
    UnitOptionsOnlyForRun, // {1} the option
    BatchLeftAlone,        // {1} the unit (by its slot), {2} the fixture's slots
    BatchLeftAloneNoSlot,  // {1} the unit, {2} the fixture's slots
    SlotNotAPortPath,      // {1} the slot given
    BomAndNoBom,           //
    OnlyWithCsv,           // {1} the option
    KeptForUnit,           // {1} the row, {2} the identity, {3} the unit
    KeptOnlyLeft,          // {1} the row, {2} the identity, {3} the unit
    KeptForOthers,         // {1} the unit, {2} the identities kept (KeptItem, separated by KeptSeparator)
    KeptItem,              // {1} the row, {2} the identity, {3} the unit
    KeptSeparator,         //
    NothingFreeHere,       // {1} the unit
    // The pool of several stations: the command line.
    JournalAndPool,
    OnlyWithPool,   // {1} the option
    OnlyWithReport, // {1} the option
    ReportOnlyPool,
    CsvAndJson,
    BadStationName,
    BadBatchNumber, // {1} the value
    PoolPassword,
    PoolUnreadable,
    PoolNeedsAction,
    PoolUnknownAction, // {1} the action
    PoolNeedsPool,     // {1} the action
    ReleaseNeeds,
    BadClaimNumber,  // {1} the value
    OnlyWithRelease, // {1} the option
    BadReleaseText,  // {1} the option
    // Signing in to the pool, and where it is.
    PoolSignInNoFile,             // {1} the pool, {2} the password file
    PoolSignInNoEntry,            // {1} the pool, {2} the password file
    PoolPasswordRefused,          // {1} the pool, {2} the password file, {3} the server's words
    PoolPasswordRefusedElsewhere, // {1} the pool, {2} the server's words
    PoolSignInRefused,            // {1} the pool, {2} the server's words
    PoolPlaceDatabase,            // {1} the database
    PoolPlaceDefault,             // no database named
    PoolPlaceOnHost,              // {1} the database, {2} the host (and port)
    PoolPlaceAsUser,              // {1} the database (on its host), {2} the user
    PoolPlaceService,             // {1} the service file's entry

    // The pool cannot be used.
    PoolUnreachable,    // {1} the pool, {2} libpq's words
    PoolRefused,        // {1} the pool, {2} the server's words
    PoolCannotCreate,   // {1} the pool, {2} the server's words
    PoolNewerVersion,   // {1} the pool, {2} its version, {3} this program's
    PoolOlderVersion,   // {1} the pool, {2} its version, {3} this program's
    PoolNotOurs,        // {1} the pool
    PoolOtherPage,      // {1} the batch, {2} its page
    PoolOtherSettings,  // {1} the batch
    PoolOverlap,        // {1} the list
    PoolOverlapRow,     // {1} the row, {2} the identity, {3} the batch, {4} its row there
    PoolStationRunning, // {1} the station, {2} the batch, {3} the computer, {4} the process, {5} since when
    PoolStoreNotOurs,   // {1} the station
    PoolCannotWrite,    // {1} the server's words
    PoolOutcomeLost,    // {1} the row, {2} the identity, {3} the unit, {4} why, {5} the claim
    // A batch on the pool.
    PoolBatchStart,  // {1} the page, {2} identities, {3} written, {4} to go, {5} the pool, {6} the batch,
                     // {7} the station
    PoolRegistered,  // {1} the batch, {2} identities
    PoolSchemaMade,  // {1} the version
    PoolInterrupted, // {1} the row, {2} the identity, {3} the unit, {4} the claim
    PoolInterruptedNoSerial, // {1} the row, {2} the identity, {3} the unit, {4} the claim
    UnitUnderWay,            // {1} the unit, {2} the serial, {3} the identity, {4} the row
    NothingFree,             // {1} the unit
    PoolUnreachableNow,      // {1} why
    PoolReachableAgain,
    OutcomePending,      // {1} the identity, {2} the row, {3} the unit
    BatchFailedSetAside, // {1} the identity, {2} the row, {3} the outcome
    // What the pool says.
    LineReportHeading,     // {1} the batch, {2} the page, {3} identities, {4} written, {5} under way,
                           // {6} set aside, {7} free, {8} registered when, {9} by which station
    LineReportColumns,     // the station table's header: station, running, written, failed, interrupted,
                           // under way, units per hour (separated by |)
    LineReportSetAside,    // {1} the claim, {2} the row, {3} the identity, {4} the unit, {5} the station,
                           // {6} since when
    LineReportReleaseOnly, // after a unit without a serial whose claim is set aside
    PoolReportNoBatch,     // {1} the pool
    PoolReportNoSuchBatch, // {1} the pool, {2} the batch
    LineReportYes,
    LineReportNo,
    // The line's report (the report command).
    LineReportSlots,       // {1} the station
    LineReportSlot,        // {1} the slot, {2} vendor:product, {3} the unit's serial (UnitSerial,
                           // UnitNoSerial), {4} its state, {5} the identity, {6} written,
                           // {7} units written at their first attempt, {8} units attempted
    LineReportUnknownSlot, // the slot of units whose slot is not known
    LineReportWriting,     // a slot's or an attempt's state
    LineReportWritten,
    LineReportFailed,
    LineReportInterrupted,
    LineReportReleased,
    LineReportNoJournalBatch,   // {1} the journals
    LineReportUnitFound,        // {1} the serial, {2} how many attempts
    LineReportIdentityFound,    // {1} the identity, {2} how many attempts
    LineReportUnitNotFound,     // {1} the serial
    LineReportIdentityNotFound, // {1} the identity
    LineReportFoundAttempt,     // {1} began, {2} the batch, {3} the row, {4} the identity, {5} the unit,
                                // {6} the station, {7} the outcome, {8} why it failed
    ReportNeedsStore,           // the report command without --journal or --pool
    ReportOneSearch,            // --unit and --identity together
    ServeNeedsStore,            // serve without --journal or --pool
    ServeBadListen,             // {1} what --listen says
    ServeTokenUnfit,            // {1} the token's file
    ServeCannotListen,          // {1} the address, {2} why
    ServeListening,             // {1} the page's address
    ServeOpenToAll,             // {1} the page's address
    ServeUnavailable,           // serve in a program built without the server
    PoolSetUpMade,              // {1} the version, {2} the pool
    PoolSetUpThere,             // {1} the version, {2} the pool
    Released,                   // {1} the claim, {2} the row, {3} the identity, {4} the batch
    ReleasedCarried,            // {1} the claim, {2} the row, {3} the identity, {4} the batch
    ReleaseNoClaim,             // {1} the claim
    ReleaseNotSetAside,         // {1} the claim
    ReleaseUnderWay,            // {1} the claim, {2} the station
    ReleaseUnitCarries,         // {1} the claim, {2} the identity
    PoolStopped,
};

// The message in the language, {1} to {9} replaced by the arguments in order. A message that counts
// identities says "1 identity" where its count is 1.
std::u16string cliText(CliText text, UiLanguage language, std::span<const std::u16string_view> arguments);
std::u16string cliText(CliText text, UiLanguage language,
                       std::initializer_list<std::u16string_view> arguments = {});

// What to do about a printer node the user may not write to, or an entry in a node's place that is no device.
std::u16string accessText(const AccessProblem& problem, UiLanguage language);
