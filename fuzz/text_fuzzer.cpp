// libFuzzer target: any bytes as the text of an integer and of a colour, through
// every form of the conversions; the forms must agree with each other.
#include "base/Colors.h"
#include "base/SysUtils.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    int32_t value = 0;
    const bool integer = TryStrToInt(text, value);
    try {
        if (StrToInt(text) != value || !integer) __builtin_trap();
    } catch (const EConvertError&) {
        if (integer) __builtin_trap();
    }
    if (StrToIntDef(text, 12345) != (integer ? value : 12345)) __builtin_trap();
    try {
        const TColor colour = StringToColor(text);
        // A colour read back from its own text form is the same colour.
        if (StringToColor(ColorToString(colour)) != colour) __builtin_trap();
    } catch (const EConvertError&) {
    }
    return 0;
}
