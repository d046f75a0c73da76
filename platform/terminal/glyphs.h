// Until display.cpp includes platform/pc/cp437.h itself.
#include "platform/pc/cp437.h"
namespace terminal { using pc::GlyphOf; }
