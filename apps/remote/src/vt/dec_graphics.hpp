#pragma once
// The DEC special graphics set (line drawing), which ESC ( 0 selects: the bytes 0x5F to 0x7E
// print as box-drawing and other symbols.

namespace remote::vt {

constexpr char32_t dec_graphics(char32_t c) {
    constexpr char32_t kSymbols[] = {
        0x00A0, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0,  // _ ` a b c d e f
        0x00B1, 0x2424, 0x240B, 0x2518, 0x2510, 0x250C, 0x2514, 0x253C,  // g h i j k l m n
        0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C, 0x2524, 0x2534,  // o p q r s t u v
        0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,  // w x y z { | } ~
    };
    if (c >= 0x5F && c <= 0x7E) {
        return kSymbols[c - 0x5F];
    }
    return c;
}

}  // namespace remote::vt
