#pragma once

/// The value of one character of the standard base64 alphabet, or -1 for any other character
/// (padding included). The readers that must check base64 strictly themselves share it.
inline int TCBase64DigitValue(unsigned char c) noexcept
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
