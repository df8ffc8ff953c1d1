#pragma once

#include "config/page_catalogue.h"
#include "config/payload.h"
#include "device/frames.h"
#include "device/wipe.h"
#include "workflow/page_values.h"
#include "workflow/status_messages.h"

#include <concepts>
#include <cstdint>
#include <string>

// What a page's write button and a self-test button do, for every front end: from the values of a page's
// fields to the payload, the frames sent through a device link, and the outcome with its status text.
// The front ends only read their inputs into PageValues and show the result.

// The settings records of the three kinds of write, filled from a page's values: the texts exactly as
// given, the port number by the port rule, the two selections of the self-hosted pages as indexes.
AlibabaCloudSettings alibabaCloudSettings(const PageValues& values);
SelfHostedSettings selfHostedSettings(const PageValues& values);
TencentCloudSettings tencentCloudSettings(const PageValues& values);

// A page's write up to the device: the payload (or the message of the check that refused the values),
// and the framing it goes out in.
struct PreparedWrite {
    PageKind page = PageKind::PrinterAlibabaCloud;
    PayloadResult payload;
    bool cloudBoxFraming = false; // the page's isCloudBox; always printer framing for Tencent Cloud
};

PreparedWrite prepareWrite(const PageValues& values);

// A device connection as the actions use it: open the first device present, write whole frames, close.
template <typename Link>
concept DeviceLink = FrameWriter<Link> && requires(Link& link) {
    { link.open() } -> std::convertible_to<bool>;
    link.close();
};

enum class ActionKind : std::uint8_t { Write, SelfTest };

enum class ActionOutcome : std::uint8_t {
    Done,       // every frame was written completely
    Refused,    // a check refused the values; no device was looked for
    NoDevice,   // no device could be opened; nothing was sent
    SendFailed, // a frame was not written completely in time; the device was closed
};

struct ActionResult {
    ActionKind action = ActionKind::Write;
    PageKind page = PageKind::PrinterAlibabaCloud; // the page written (writes only)
    ActionOutcome outcome = ActionOutcome::NoDevice;
    std::u16string refusal; // the check's English message when Refused
    std::string identity;   // the DeviceName or ClientID sent (UTF-8) once the payload was built
};

// Opens the device, sends the configuration frame and then the identity frame, and closes the device
// again on every path that opened it. A refused payload never touches the device.
template <DeviceLink Link>
ActionResult deliverWrite(Link& link, const PreparedWrite& prepared) {
    ActionResult result{ActionKind::Write, prepared.page, ActionOutcome::Refused, {}, {}};
    if (!prepared.payload.ok) {
        result.refusal = prepared.payload.message;
        return result;
    }
    result.identity = prepared.payload.sn;
    if (!link.open()) {
        result.outcome = ActionOutcome::NoDevice;
        return result;
    }
    const bool sent =
        sendConfiguration(link, prepared.cloudBoxFraming, prepared.payload.json, prepared.payload.sn);
    link.close();
    result.outcome = sent ? ActionOutcome::Done : ActionOutcome::SendFailed;
    return result;
}

// The payload, which holds the secret, is overwritten once it was written.
template <DeviceLink Link>
ActionResult writePage(Link& link, const PageValues& values) {
    PreparedWrite prepared = prepareWrite(values);
    const ActionResult result = deliverWrite(link, prepared);
    wipe(prepared.payload.json);
    return result;
}

// The printer's self-test command, the same from every page (also from a cloud box page).
template <DeviceLink Link>
ActionResult sendSelfTestCommand(Link& link) {
    ActionResult result{ActionKind::SelfTest, PageKind::PrinterAlibabaCloud, ActionOutcome::NoDevice, {}, {}};
    if (!link.open()) {
        return result;
    }
    const bool sent = link.write(selfTestFrame());
    link.close();
    result.outcome = sent ? ActionOutcome::Done : ActionOutcome::SendFailed;
    return result;
}

// The status text that a result leaves in the status line, sign included, and its colour. A Tencent
// Cloud write that was done leaves the notice that the printer is applying the settings.
std::u16string outcomeText(const ActionResult& result, UiLanguage language);
ColorRef outcomeColor(const ActionResult& result);
