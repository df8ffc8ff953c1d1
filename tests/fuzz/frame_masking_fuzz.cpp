// libFuzzer target: the virtual printer never shows a secret value, however the bytes arrive.
//
// The input is a plan: a secret, configuration frames carrying it as their Pass member (printer or cloud box
// framing, the name spelled with or without escapes), cut off anywhere, other frames and junk between
// them, and the reads the stream arrives in, with pauses after some of them. Two streams are made from the
// plan that differ only in the secret's letters (digits, for a bare number): what the decoder prints for
// them must be the same. Besides, the frames must hold every byte once and must not depend on where the
// reads end, and the decoder must hold back a bounded amount.

#include "tools/virtual-printer/frame_decoder.h"
#include "tools/virtual-printer/frame_description.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The parts a string secret is made of: letters, which differ between the two streams, and the same
// other characters and escapes in both.
constexpr std::array<std::string_view, 8> fixedParts{
    "7", "-", " ", R"(\")", R"(\\)", R"(\u00e9)", "\xE4\xB8\xAD", "/"};

struct Secret {
    bool bare = false;      // a number, not a string
    std::vector<int> parts; // a letter or digit (below 0: its value is -1 - part), or a fixed part
};

// Letters keep their case, and become another letter in the other stream; digits of a bare number stay
// between 1 and 9, so that the number stays valid.
char varied(int part, bool other, bool bare) {
    const int value = -1 - part;
    if (bare) {
        return static_cast<char>('1' + (value + (other ? 4 : 0)) % 9);
    }
    const int letter = (value % 26 + (other ? 13 : 0)) % 26;
    return static_cast<char>((value < 26 ? 'a' : 'A') + letter);
}

std::string secretText(const Secret& secret, bool other) {
    std::string text;
    for (const int part : secret.parts) {
        if (part < 0) {
            text += varied(part, other, secret.bare);
        } else {
            text += fixedParts[static_cast<std::size_t>(part) % fixedParts.size()];
        }
    }
    return secret.bare ? text : "\"" + text + "\"";
}

enum class SegmentKind : std::uint8_t { Junk, PrinterConfiguration, BoxConfiguration, OtherFrame };

struct Segment {
    SegmentKind kind = SegmentKind::Junk;
    std::string junk;
    // Configuration frames:
    std::vector<bool> nameEscapes; // per letter of "Pass": written as \u00XX
    std::string beforeColon;       // white space
    std::string afterColon;
    std::size_t passPosition = 0; // among the other members
    bool cutInSecret = false;     // cutAt counts from where the secret value begins
    std::size_t cutAt = 0;        // bytes of the frame sent before it is cut off
    bool pauseAtCut = false;      // the writer stalls there
    bool restFollows = false;     // then sends the rest
    std::uint8_t otherFrame = 0;
};

struct Read {
    std::size_t size = 1;
    bool pauseAfter = false;
};

struct Plan {
    Secret secret;
    std::vector<Segment> segments;
    std::vector<Read> reads;
};

// Bytes that form no frame, or only part of one: random bytes and pieces of frames and of JSON text.
std::string junk(FuzzedDataProvider& input) {
    static constexpr std::array<std::string_view, 22> pieces{"\x1B\x1C\x1D",
                                                             "\x1D\x1E\x1F",
                                                             "\r\n",
                                                             "\x1B\x1C\x1D\x08\x04",
                                                             "\x1B\x1C\x1D\x01\x01",
                                                             "\x1B",
                                                             "\x1B\x1C",
                                                             "SW",
                                                             "\xF0",
                                                             "\xF1",
                                                             {"\xF1\x05\0\0\0", 5},
                                                             {"\xF0\x03\0\0\0", 5},
                                                             {"\0\0\0", 3},
                                                             "\x05",
                                                             "\"",
                                                             "\\",
                                                             R"("Pass")",
                                                             R"("P\u0061ss")",
                                                             ":",
                                                             ",",
                                                             "}",
                                                             " "};
    std::string out;
    const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 8);
    for (std::size_t i = 0; i < count; ++i) {
        if (input.ConsumeBool()) {
            out += pieces[input.ConsumeIntegralInRange<std::size_t>(0, pieces.size() - 1)];
        } else {
            out += input.ConsumeRandomLengthString(16);
        }
    }
    return out;
}

// A letter's value: 0 to 25 for a to z, 26 to 51 for A to Z. Often one that frames or the name are made of.
int letterValue(FuzzedDataProvider& input) {
    static constexpr std::array<int, 6> telling{'S' - 'A' + 26, 'W' - 'A' + 26, 'P' - 'A' + 26,
                                                'a' - 'a',      's' - 'a',      'u' - 'a'};
    if (input.ConsumeBool()) {
        return telling[input.ConsumeIntegralInRange<std::size_t>(0, telling.size() - 1)];
    }
    return input.ConsumeIntegralInRange<int>(0, 51);
}

constexpr std::array<std::string_view, 4> whiteSpace{"", " ", "\t", "\n "};

Plan readPlan(FuzzedDataProvider& input) {
    Plan plan;
    plan.secret.bare = input.ConsumeBool();
    const std::size_t secretParts = input.ConsumeIntegralInRange<std::size_t>(1, 16);
    for (std::size_t i = 0; i < secretParts; ++i) {
        const bool fixed = !plan.secret.bare && input.ConsumeIntegralInRange<int>(0, 3) == 0;
        plan.secret.parts.push_back(
            fixed ? input.ConsumeIntegralInRange<int>(0, static_cast<int>(fixedParts.size()) - 1)
                  : -1 - letterValue(input));
    }
    const std::size_t segments = input.ConsumeIntegralInRange<std::size_t>(1, 6);
    for (std::size_t i = 0; i < segments; ++i) {
        Segment segment;
        segment.kind = static_cast<SegmentKind>(input.ConsumeIntegralInRange<int>(0, 3));
        switch (segment.kind) {
        case SegmentKind::Junk:
            segment.junk = junk(input);
            break;
        case SegmentKind::PrinterConfiguration:
        case SegmentKind::BoxConfiguration:
            for (int letter = 0; letter < 4; ++letter) {
                segment.nameEscapes.push_back(input.ConsumeBool());
            }
            segment.beforeColon =
                whiteSpace[input.ConsumeIntegralInRange<std::size_t>(0, whiteSpace.size() - 1)];
            segment.afterColon =
                whiteSpace[input.ConsumeIntegralInRange<std::size_t>(0, whiteSpace.size() - 1)];
            segment.passPosition = input.ConsumeIntegralInRange<std::size_t>(0, 4);
            segment.cutInSecret = input.ConsumeBool();
            segment.cutAt = input.ConsumeIntegralInRange<std::size_t>(0, segment.cutInSecret ? 40 : 400);
            segment.pauseAtCut = input.ConsumeBool();
            segment.restFollows = input.ConsumeBool();
            break;
        case SegmentKind::OtherFrame:
            segment.otherFrame = input.ConsumeIntegral<std::uint8_t>();
            break;
        }
        plan.segments.push_back(std::move(segment));
    }
    while (input.remaining_bytes() > 0 && plan.reads.size() < 64) {
        plan.reads.push_back({input.ConsumeIntegralInRange<std::size_t>(1, 300), input.ConsumeBool()});
    }
    return plan;
}

// The JSON text, and where the secret value begins in it.
std::pair<std::string, std::size_t> configurationText(const Segment& segment,
                                                      const std::string& secretValue) {
    static constexpr std::array<std::string_view, 4> letterEscapes{R"(\u0050)", R"(\u0061)", R"(\u0073)",
                                                                   R"(\u0073)"};
    std::string name = "\"";
    for (std::size_t i = 0; i < 4; ++i) {
        name += segment.nameEscapes[i] ? std::string(letterEscapes[i]) : std::string(1, "Pass"[i]);
    }
    name += "\"";
    const std::string pass = name + segment.beforeColon + ":" + segment.afterColon;
    const std::array<std::string, 4> others{R"("Key":"a1B2c3")", R"("SN":"dev01")",
                                            R"("Url":"iot.example.com")", R"("Port":1883)"};
    std::string json = "{";
    std::size_t secretAt = 0;
    for (std::size_t i = 0; i <= others.size(); ++i) {
        if (i == segment.passPosition) {
            json += pass;
            secretAt = json.size();
            json += secretValue + ",";
        }
        if (i < others.size()) {
            json += others[i] + ",";
        }
    }
    json.back() = '}';
    return {json, secretAt};
}

// The frame, and where the secret value begins in it.
std::pair<std::string, std::size_t> frameOf(const Segment& segment, const std::string& secretValue) {
    const auto [json, secretAt] = configurationText(segment, secretValue);
    if (segment.kind == SegmentKind::PrinterConfiguration) {
        return {"\x1B\x1C\x1D\x08\x04" + json + "\r\n\x1D\x1E\x1F", 5 + secretAt};
    }
    return {std::string("SW\xF1", 3) + static_cast<char>(json.size() & 0xFF) + std::string(3, '\0') + json,
            7 + secretAt};
}

std::string otherFrame(std::uint8_t choice) {
    switch (choice % 4) {
    case 0:
        return std::string("\x1B\x1C\x1D\x01\x01\x05") + "dev01" +
               "\x1D\x1E\x1F\x1B\x1C\x1D\xFE\xED\x1D\x1E\x1F";
    case 1:
        return std::string("SW\xF0\x05\0\0\0", 7) + "dev01";
    case 2:
        return "\x1B\x1C\x1D\x01\x00\x1D\x1E\x1F";
    default:
        return "\x1B\x1C\x1D\x12\x34\xAA\x1D\x1E\x1F";
    }
}

struct Stream {
    ByteBuffer bytes;
    std::vector<std::size_t> pauses; // offsets where the writer stalled, rising
};

Stream streamOf(const Plan& plan, bool other) {
    const std::string secretValue = secretText(plan.secret, other);
    std::string bytes;
    std::vector<std::size_t> pauses;
    for (const Segment& segment : plan.segments) {
        switch (segment.kind) {
        case SegmentKind::Junk:
            bytes += segment.junk;
            break;
        case SegmentKind::PrinterConfiguration:
        case SegmentKind::BoxConfiguration: {
            const auto [frame, secretAt] = frameOf(segment, secretValue);
            const std::size_t cut =
                std::min(frame.size(), segment.cutAt + (segment.cutInSecret ? secretAt : 0));
            bytes += frame.substr(0, cut);
            if (segment.pauseAtCut) {
                pauses.push_back(bytes.size());
            }
            if (segment.restFollows) {
                bytes += frame.substr(cut);
            }
            break;
        }
        case SegmentKind::OtherFrame:
            bytes += otherFrame(segment.otherFrame);
            break;
        }
    }
    return {ByteBuffer(bytes.begin(), bytes.end()), pauses};
}

[[noreturn]] void fail(const char* what, const std::string& first, const std::string& second) {
    std::fprintf(stderr, "%s\n--- first:\n%s\n--- second:\n%s\n", what, first.c_str(), second.c_str());
    std::abort();
}

struct Printed {
    std::string text;
    ByteBuffer bytes; // of every frame, joined
};

void print(Printed& out, const std::vector<DecodedFrame>& frames) {
    for (const DecodedFrame& frame : frames) {
        out.text += describeFrame(frame);
        out.bytes.insert(out.bytes.end(), frame.bytes.begin(), frame.bytes.end());
    }
}

// What the decoder prints for the stream read as planned, the writer's stalls ending reads too. With
// `pauses` false, no read is followed by a pause.
Printed printedFor(const Stream& stream, const std::vector<Read>& reads, bool pauses) {
    FrameDecoder decoder;
    Printed out;
    const std::size_t size = stream.bytes.size();
    std::size_t from = 0;
    std::size_t nextStall = 0;
    for (std::size_t i = 0; from < size; ++i) {
        const Read read = i < reads.size() ? reads[i] : Read{size, false};
        while (nextStall < stream.pauses.size() && stream.pauses[nextStall] <= from) {
            ++nextStall;
        }
        const std::size_t stall = nextStall < stream.pauses.size() ? stream.pauses[nextStall] : size;
        const std::size_t end = std::min({from + read.size, stall, size});
        print(out, decoder.feed(std::span(stream.bytes).subspan(from, end - from)));
        from = end;
        if (decoder.pendingSize() > 2 * FrameDecoder::maxPieceSize) {
            fail("the decoder holds back too much", std::to_string(decoder.pendingSize()), "");
        }
        if (pauses && (read.pauseAfter || end == stall)) {
            print(out, decoder.finish());
        }
    }
    print(out, decoder.finish());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const Plan plan = readPlan(input);
    const Stream first = streamOf(plan, false);
    const Stream second = streamOf(plan, true);

    const Printed firstPrinted = printedFor(first, plan.reads, true);
    const Printed secondPrinted = printedFor(second, plan.reads, true);
    if (firstPrinted.text != secondPrinted.text) {
        fail("streams that differ only in the secret print differently", firstPrinted.text,
             secondPrinted.text);
    }
    if (firstPrinted.bytes != first.bytes) {
        fail("the frames do not hold the stream's bytes", std::string(first.bytes.begin(), first.bytes.end()),
             std::string(firstPrinted.bytes.begin(), firstPrinted.bytes.end()));
    }
    const Printed inReads = printedFor(first, plan.reads, false);
    const Printed inOneRead = printedFor({first.bytes, {}}, {}, false);
    if (inReads.text != inOneRead.text) {
        fail("the frames depend on where the reads end", inReads.text, inOneRead.text);
    }
    return 0;
}
