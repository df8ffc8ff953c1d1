/*
 * Derives a test identity from a row's index alone and builds the bytes its device should receive,
 * by passing the values through prepareWrite and framing the JSON first and the SN second.
 */
#include "tests/linux/numbered_identities.h"

#include "device/frames.h"
#include "workflow/page_values.h"
#include "workflow/provisioning.h"

#include <cstdio>

std::string deviceName(int index) {
    char name[16];
    // Index 7 gives dev-0007; a longer number is not cut, so 12345 gives dev-12345.
    std::snprintf(name, sizeof(name), "dev-%04d", index);
    return name;
}

std::string secret(int index) {
    // Index 1 gives 7932 after the mark.
    return std::string(secretMark) + std::to_string(index * 7919 + 13);
}

ByteBuffer framesOf(int index, std::string_view url) {
    PageValues values(PageKind::PrinterAlibabaCloud);
    values.setText(u"productKey", u"a1B2c3");
    const std::string name = deviceName(index);
    values.setText(u"deviceName", std::u16string(name.begin(), name.end()));
    const std::string key = secret(index);
    values.setText(u"deviceSecret", std::u16string(key.begin(), key.end()));
    if (!url.empty()) {
        values.setText(u"url", std::u16string(url.begin(), url.end())); // ASCII
    }
    values.setText(u"subTopic", u"get");
    const PreparedWrite prepared = prepareWrite(values);
    ByteBuffer frames = makePrinterConfigFrame(prepared.payload.json);
    const ByteBuffer sn = makePrinterSnFrame(prepared.payload.sn);
    frames.insert(frames.end(), sn.begin(), sn.end());
    return frames;
}
