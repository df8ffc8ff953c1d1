/*
 * Checks sendConfiguration against a link that records frames instead of sending them. Each
 * framing case holds the two frames expected for the JSON "{}" and the SN "AB", so these arguments
 * and the frame bytes must change together. The tests compare the whole recorded list, which pins
 * the order of the writes as well as the point at which sending stops.
 */
#include "device/frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stands in for the USB link: records every frame it is asked to write and fails the write with the
// given number (counted from 1; 0 never). Like the real link it refuses an empty frame.
class RecordingLink {
public:
    explicit RecordingLink(int failOn = 0) : failingWrite(failOn) {}

    bool write(const ByteBuffer& frame) {
        // Recording comes before the check, so frames.size() is the number of the current write:
        // with failOn 2 the first write sees 1 and succeeds, the second sees 2 and fails. Refused
        // frames stay in the list too.
        frames.push_back(frame);
        return !frame.empty() && static_cast<int>(frames.size()) != failingWrite;
    }

    std::vector<ByteBuffer> frames; // every attempted write, in order

private:
    int failingWrite;
};

static_assert(FrameWriter<RecordingLink>);

const ByteBuffer printerJsonFrame{0x1B, 0x1C, 0x1D, 0x08, 0x04, 0x7B, 0x7D, 0x0D, 0x0A, 0x1D, 0x1E, 0x1F};
const ByteBuffer printerSnFrame{0x1B, 0x1C, 0x1D, 0x01, 0x01, 0x02, 0x41, 0x42, 0x1D, 0x1E,
                                0x1F, 0x1B, 0x1C, 0x1D, 0xFE, 0xED, 0x1D, 0x1E, 0x1F};
const ByteBuffer boxJsonFrame{0x53, 0x57, 0xF1, 0x02, 0x00, 0x00, 0x00, 0x7B, 0x7D};
const ByteBuffer boxSnFrame{0x53, 0x57, 0xF0, 0x02, 0x00, 0x00, 0x00, 0x41, 0x42};

struct FramingCase {
    const char* name;
    bool isCloudBox;
    ByteBuffer jsonFrame;
    ByteBuffer snFrame;
};

const std::vector<FramingCase> framings{
    {"printer framing", false, printerJsonFrame, printerSnFrame},
    {"cloud box framing", true, boxJsonFrame, boxSnFrame},
};

TEST(SendConfiguration, SendsTheJsonFrameThenTheSnFrame) {
    for (const FramingCase& c : framings) {
        SCOPED_TRACE(c.name);
        RecordingLink link;
        EXPECT_TRUE(sendConfiguration(link, c.isCloudBox, "{}", "AB"));
        EXPECT_EQ(link.frames, (std::vector<ByteBuffer>{c.jsonFrame, c.snFrame}));
    }
}

TEST(SendConfiguration, FailedFirstWriteStopsBeforeTheSnFrame) {
    for (const FramingCase& c : framings) {
        SCOPED_TRACE(c.name);
        RecordingLink link(1);
        EXPECT_FALSE(sendConfiguration(link, c.isCloudBox, "{}", "AB"));
        EXPECT_EQ(link.frames, std::vector<ByteBuffer>{c.jsonFrame});
    }
}

TEST(SendConfiguration, FailedSecondWriteIsReported) {
    for (const FramingCase& c : framings) {
        SCOPED_TRACE(c.name);
        RecordingLink link(2);
        EXPECT_FALSE(sendConfiguration(link, c.isCloudBox, "{}", "AB"));
        EXPECT_EQ(link.frames, (std::vector<ByteBuffer>{c.jsonFrame, c.snFrame}));
    }
}

TEST(SendConfiguration, JsonTooLongForACloudBoxEndsAsAFailedWrite) {
    RecordingLink link;
    // The expected outcome is one attempted write of an empty frame, which the link refuses, and
    // no attempt at the SN frame after it.
    EXPECT_FALSE(sendConfiguration(link, true, std::string(256, 'j'), "AB"));
    // ASSERT ends the test here if nothing was written, because front() on an empty vector is
    // undefined.
    ASSERT_EQ(link.frames.size(), 1U);
    EXPECT_TRUE(link.frames.front().empty());
}

} // namespace
