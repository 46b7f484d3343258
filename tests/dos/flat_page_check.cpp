// The DOS page operations' flat twin (platforms/dos/flat_dos_pages.cpp), natively on 32-bit Linux,
// on the cases of page_cases.h: each case against the same case drawn by the rules of
// core/machine.h (the spans of a run by core/span_rows.h), byte for byte, and one line for each,
// "<case> <CRC-32 of the page> <what it drew>", whose first two fields must be the lines that
// PAGECHK.COM writes in DOSBox with the DOS page operations (page_check.py compares them). Exit
// status 1, with the first page that differs from the rules described, when one does.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/crc32.h"
#include "machine.h"
#include "page_cases.h"
#include "span_rows.h"

namespace tunnel {
namespace {

// Every operation on the twin's page and, by the rules, on the same page's copy.
struct TwinAndRules {
    std::vector<std::uint8_t> twin[2], rules[2];

    TwinAndRules() {
        for (auto& page : twin) page.assign(kPageBytes, 0);
        for (auto& page : rules) page.assign(kPageBytes, 0);
    }
    FrameBuffer Page(int i) { return {twin[i].data()}; }
    std::uint8_t* Rules(FrameBuffer page) { return page.pixels == twin[0].data() ? rules[0].data() : rules[1].data(); }

    void FillPage(std::uint8_t colour, FrameBuffer page) {
        tunnel::FillPage(colour, page);
        std::memset(Rules(page), colour, kPageBytes);
    }
    void CopyPage(FrameBuffer source, FrameBuffer destination) {
        tunnel::CopyPage(source, destination);
        std::memcpy(Rules(destination), Rules(source), kPageBytes);
    }
    void Span(std::int32_t x1, std::int32_t x2, std::int32_t y, std::uint8_t colour, std::uint8_t* page) {
        for (std::int32_t x = x1; x <= x2; ++x) page[y * kPageWidth + x] = colour;
    }
    void DrawSpan(std::int16_t x1, std::int16_t x2, std::int16_t y, std::uint8_t colour, FrameBuffer page) {
        tunnel::DrawSpan(x1, x2, y, colour, page);
        Span(x1, x2, y, colour, Rules(page));
    }
    void DrawSpans(const SpanRun& run, FrameBuffer page) {
        tunnel::DrawSpans(run, page);
        std::uint8_t* rules = Rules(page);
        ForEachSpan(run, [&](std::int32_t x1, std::int32_t x2, std::int32_t y) { Span(x1, x2, y, run.colour, rules); });
    }
    void StorePixels(const Pixel* pixels, int count, FrameBuffer page) {
        tunnel::StorePixels(pixels, count, page);
        for (int i = 0; i < count; ++i) Rules(page)[pixels[i].offset] = pixels[i].colour;
    }
};

const char* Named(page_cases::What what) {
    switch (what) {
    case page_cases::What::Fill: return "a fill";
    case page_cases::What::Copy: return "a copy";
    case page_cases::What::Spans: return "spans";
    case page_cases::What::Pixels: return "pixels";
    case page_cases::What::Runs: return "runs";
    }
    return "";
}

}  // namespace
}  // namespace tunnel

int main() {
    using namespace tunnel;
    static TwinAndRules pages;
    long cases = 0;
    bool agree = true;
    page_cases::ForEach(pages, pages.Page(0), pages.Page(1),
                        [&](FrameBuffer drawn, page_cases::What what, long first, long last) {
                            const std::uint8_t* twin = drawn.pixels;
                            const std::uint8_t* rules = pages.Rules(drawn);
                            std::printf("%ld %08x %s", cases, static_cast<unsigned>(Crc32(0, twin, kPageBytes)), Named(what));
                            if (what == page_cases::What::Runs) std::printf(" %ld..%ld of tests/span_runs.h", first, last);
                            std::printf("\n");
                            for (int offset = 0; agree && offset < kPageBytes; ++offset) {
                                if (twin[offset] == rules[offset]) continue;
                                std::fprintf(stderr, "case %ld (%s): pixel (%d, %d) is %d, by the rules %d\n", cases,
                                             Named(what), offset % kPageWidth, offset / kPageWidth, twin[offset],
                                             rules[offset]);
                                agree = false;
                            }
                            ++cases;
                        });
    return agree ? 0 : 1;
}
