// PAGECHK.COM: the DOS page operations (platforms/dos/segmented_pages.cpp) on the cases of
// page_cases.h, on two pages from DOS, run in DOSBox by page_check.py. Writes PAGES.TXT, one line
// for each case, "<case> <CRC-32 of the page>", which must be the lines of the flat twin's
// flat_page_check.
#include <cstdint>

#include "common/crc32.h"
#include "dos_files.h"
#include "machine.h"
#include "page_cases.h"
#include "pc.h"

namespace tunnel {
namespace {

constexpr std::uint16_t kOwnParagraphs = 0x1000;  // the program's whole 64 KB segment
constexpr std::uint16_t kPageParagraphs = 4000;   // 64000 bytes
constexpr std::uint16_t kChunk = 3200;            // bytes of a page read at a time

// The page operations of the platform this is linked with.
struct Machine {
    void FillPage(std::uint8_t colour, FrameBuffer page) { tunnel::FillPage(colour, page); }
    void CopyPage(FrameBuffer source, FrameBuffer destination) { tunnel::CopyPage(source, destination); }
    void DrawSpan(std::int16_t x1, std::int16_t x2, std::int16_t y, std::uint8_t colour, FrameBuffer page) {
        tunnel::DrawSpan(x1, x2, y, colour, page);
    }
    void DrawSpans(const SpanRun& run, FrameBuffer page) { tunnel::DrawSpans(run, page); }
    void StorePixels(const Pixel* pixels, int count, FrameBuffer page) { tunnel::StorePixels(pixels, count, page); }
};

std::uint8_t chunk[kChunk];

std::uint32_t PageCrc(FrameBuffer page) {
    std::uint32_t crc = 0;
    for (std::uint16_t offset = 0; offset < kPageBytes; offset += kChunk) {
        dos::CopyFromFar(page.segment, offset, chunk, kChunk);
        crc = Crc32(crc, chunk, kChunk);
    }
    return crc;
}

bool TakePage(FrameBuffer& page) {
    const dos::DosResult block = dos::Dos(0x4800, kPageParagraphs);
    page.segment = block.ax;
    return !block.carry;
}

}  // namespace
}  // namespace tunnel

int main() {
    using namespace tunnel;
    dos::Dos(0x4a00, kOwnParagraphs);  // a .COM owns all free memory when it starts
    FrameBuffer page{}, other{};
    if (!TakePage(page) || !TakePage(other)) return 1;
    const std::uint16_t file = dos_files::Create("PAGES.TXT");
    if (file == 0) return 1;
    Machine machine;
    std::uint32_t cases = 0;
    page_cases::ForEach(machine, page, other, [&](FrameBuffer drawn, page_cases::What, long, long) {
        dos_files::Line line;
        line.Decimal(cases++).Put(" ").Hex(PageCrc(drawn));
        dos_files::WriteLine(file, line);
    });
    dos_files::Close(file);
    return 0;
}
