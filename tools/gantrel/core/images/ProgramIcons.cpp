/*
 * Holds the document icons as SVG text compiled into the program and picks one by its id. The
 * texts are string literals, so the pointer handed out stays valid for the whole run and must not
 * be freed.
 */
#include "ProgramIcons.h"

namespace gantrel {

namespace {

// A sheet with a folded corner; a parcel on it for packages, a box with a lid for archives.
constexpr const char* kPackageSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" viewBox=\"0 0 48 48\">\n"
    "  <path d=\"M10 4h20l8 8v32H10z\" fill=\"#f4f1ea\" stroke=\"#5b5347\" stroke-width=\"2\"/>\n"
    "  <path d=\"M30 4v8h8\" fill=\"none\" stroke=\"#5b5347\" stroke-width=\"2\"/>\n"
    "  <rect x=\"15\" y=\"20\" width=\"18\" height=\"16\" fill=\"#c9873a\" stroke=\"#6e4514\"/>\n"
    "  <path d=\"M24 20v16M15 26h18\" stroke=\"#6e4514\" stroke-width=\"2\"/>\n"
    "</svg>\n";

// Shapes paint in document order, later ones on top. The lid spans x 13 to 35, one unit past the
// box on either side, and its lower edge (19 + 5) meets the box top at 24.
constexpr const char* kArchiveSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" viewBox=\"0 0 48 48\">\n"
    "  <path d=\"M10 4h20l8 8v32H10z\" fill=\"#eef2f6\" stroke=\"#44515e\" stroke-width=\"2\"/>\n"
    "  <path d=\"M30 4v8h8\" fill=\"none\" stroke=\"#44515e\" stroke-width=\"2\"/>\n"
    "  <rect x=\"14\" y=\"24\" width=\"20\" height=\"13\" fill=\"#4f7fae\" stroke=\"#23415f\"/>\n"
    "  <rect x=\"13\" y=\"19\" width=\"22\" height=\"5\" fill=\"#6d9bc8\" stroke=\"#23415f\"/>\n"
    "  <rect x=\"21\" y=\"27\" width=\"6\" height=\"3\" fill=\"#e9eef3\"/>\n"
    "</svg>\n";

}  // namespace

const char* ProgramIconSvg(uint32_t id) {
  switch (id) {
    case IDI_PACKAGE: return kPackageSvg;
    case IDI_ARCHIVE: return kArchiveSvg;
    default: return nullptr;
  }
}

}  // namespace gantrel
