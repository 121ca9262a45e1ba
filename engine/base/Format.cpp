// Placeholder parsing and number formatting behind Format().
#include "engine/base/Format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace bw::format_detail {

namespace {

// A non-negative number as decimal digit strings, plus its sign.
struct Digits {
    bool negative = false;
    std::string whole = "0";
    std::string frac;
};

// Splits text such as "-12.5" into the sign, "12" and "5". Without a point the whole text becomes
// the integer part and frac stays empty.
void SplitDecimal(std::string_view s, Digits& d) {
    d.negative = !s.empty() && s[0] == '-';
    if (d.negative) s.remove_prefix(1);
    auto dot = s.find('.');
    d.whole.assign(s.substr(0, dot));
    d.frac.assign(dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1));
    if (d.whole.empty()) d.whole = "0";
}

template <class F>
void ShortestFixed(F v, Digits& d) {
    // 512 characters are enough for any finite double in fixed notation: the largest has 309
    // digits before the point, and the smallest need a little over 320 after it.
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    SplitDecimal(std::string_view(buf, size_t(r.ptr - buf)), d);
}

// Takes the magnitude and the sign separately, because the lowest signed value has no positive
// counterpart in its own type.
void IntegerDigits(unsigned long long v, bool negative, Digits& d) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    d.negative = negative;
    d.whole.assign(buf, r.ptr);
    d.frac.clear();
}

// Rounds half away from zero to `decimals` fraction digits, padding with zeros.
void RoundTo(Digits& d, int decimals) {
    if (decimals < 0) decimals = 0;
    if (int(d.frac.size()) <= decimals) {
        d.frac.append(size_t(decimals) - d.frac.size(), '0');
        return;
    }
    // The first dropped digit alone decides, since these are decimal digits: 2.675 at two decimals
    // drops a '5', so "67" becomes "68". The sign is kept apart, so negative values also move away
    // from zero.
    bool up = d.frac[size_t(decimals)] >= '5';
    d.frac.resize(size_t(decimals));
    if (!up) return;
    int i = int(d.frac.size()) - 1;
    for (; i >= 0; --i) {
        if (d.frac[size_t(i)] == '9') {
            d.frac[size_t(i)] = '0';
        } else {
            ++d.frac[size_t(i)];
            return;
        }
    }
    // Reached when each kept fraction digit was a 9 and turned to 0, or when none is kept. The
    // carry then moves into the integer part.
    int j = int(d.whole.size()) - 1;
    for (; j >= 0; --j) {
        if (d.whole[size_t(j)] == '9') {
            d.whole[size_t(j)] = '0';
        } else {
            ++d.whole[size_t(j)];
            return;
        }
    }
    // The integer digits were all 9 as well, so the number grows by one digit: 9.99 at one decimal
    // becomes "10.0".
    d.whole.insert(d.whole.begin(), '1');
}

// Tells whether a rounded number shows only zeros, so that -0.001 at two decimals prints "0.00"
// without a minus sign.
bool AllZero(const Digits& d) {
    for (char c : d.whole)
        if (c != '0') return false;
    for (char c : d.frac)
        if (c != '0') return false;
    return true;
}

// x100 on the digit strings, for percent patterns.
void TimesHundred(Digits& d) {
    // Each pass moves the point one digit to the right, so no floating-point error creeps in. For
    // 0.256 the integer part goes from "0" to "02" to "025", leaving "6" as the fraction.
    for (int k = 0; k < 2; ++k) {
        if (!d.frac.empty()) {
            d.whole.push_back(d.frac[0]);
            d.frac.erase(0, 1);
        } else {
            d.whole.push_back('0');
        }
    }
    // Leading zeros must go, because grouping counts digits and EmitCustom compares the integer
    // part with "0". A value of zero is put back to a single "0".
    size_t nz = d.whole.find_first_not_of('0');
    d.whole = nz == std::string::npos ? "0" : d.whole.substr(nz);
}

void AppendGrouped(std::string& out, const std::string& whole) {
    size_t n = whole.size();
    for (size_t i = 0; i < n; ++i) {
        // A comma goes in wherever a multiple of three digits remains: "1234567" gets one before
        // the 2 and one before the 5. The test on i keeps "123" from starting with a comma.
        if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
        out.push_back(whole[i]);
    }
}

void EmitFixed(std::string& out, Digits& d, int decimals, bool grouped, int minWhole = 1) {
    // Rounding comes first because it can change both the sign test and the number of integer
    // digits.
    RoundTo(d, decimals);
    if (d.negative && !AllZero(d)) out.push_back('-');
    // The minus sign is already written and does not count towards the width, so -5 with at least
    // three digits gives "-005".
    if (int(d.whole.size()) < minWhole) d.whole.insert(0, size_t(minWhole) - d.whole.size(), '0');
    if (grouped) AppendGrouped(out, d.whole);
    else out += d.whole;
    if (decimals > 0) {
        out.push_back('.');
        out += d.frac;
    }
}

// Returns the fallback for empty text and -1 for text that is not a whole number from 0 to 99.
// Callers pass -2 as the fallback to tell "no count given" from a bad one.
int ParseCount(std::string_view s, int fallback) {
    if (s.empty()) return fallback;
    int v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < 0 || v > 99) return -1;
    return v;
}

// Accepts one ASCII letter followed by at most two digits, such as "F2" or "X". A pattern like
// "0.00" starts with a digit and goes to EmitCustom instead.
bool IsStandard(std::string_view p) {
    if (p.empty() || p.size() > 3) return false;
    char c = p[0];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    for (size_t i = 1; i < p.size(); ++i)
        if (p[i] < '0' || p[i] > '9') return false;
    return true;
}

// '%' is left out on purpose of this set, so it stays in the literal text around the digits and is
// printed there.
bool IsPlaceholderChar(char c) { return c == '0' || c == '#' || c == '.' || c == ','; }

// Custom patterns: literal text around one run of 0 # . , placeholders; '%' scales by 100.
void EmitCustom(std::string& out, Digits& d, std::string_view p) {
    // Trimming from both ends splits the pattern "[0.0] m" into the prefix "[", the body "0.0" and
    // the suffix "] m".
    size_t first = 0;
    while (first < p.size() && !IsPlaceholderChar(p[first])) ++first;
    size_t last = p.size();
    while (last > first && !IsPlaceholderChar(p[last - 1])) --last;
    std::string_view prefix = p.substr(0, first), body = p.substr(first, last - first),
                     suffix = p.substr(last);
    if (body.empty()) {
        out += p;  // no digit placeholders: the pattern is all literal text
        return;
    }
    // Scaling must come before rounding, so that the rounding applies to the percentage: 0.256
    // with "0%" becomes 25.6 and prints "26%".
    if (p.find('%') != std::string_view::npos) TimesHundred(d);
    size_t dot = body.find('.');
    std::string_view wholePat = body.substr(0, dot);
    std::string_view fracPat = dot == std::string_view::npos ? std::string_view() : body.substr(dot + 1);
    // Each '0' before the point demands a digit, while '#' there adds nothing. The integer part is
    // never cut, so 1234 with "00" still prints in full.
    int minWhole = 0, minFrac = 0, maxFrac = 0;
    bool grouped = false;
    for (char c : wholePat) {
        if (c == '0') ++minWhole;
        if (c == ',') grouped = true;
    }
    // The last character is read only if a comma was found, so wholePat cannot be empty here.
    // Grouping applies only when the comma is not the last character before the point.
    grouped = grouped && wholePat.back() != ',';
    for (char c : fracPat) {
        // The last '0' sets the minimum and any placeholder raises the maximum: "0.0##" keeps
        // between one and three fraction digits.
        if (c == '0') minFrac = ++maxFrac;
        else if (c == '#') ++maxFrac;
    }
    // Rounds to the maximum, then drops trailing zeros down to the minimum. With "0.0##", 2.5
    // becomes "500" and is trimmed back to "5".
    RoundTo(d, maxFrac);
    while (int(d.frac.size()) > minFrac && d.frac.back() == '0') d.frac.pop_back();
    // The sign goes in front of the literal prefix, so -5 with "[0]" prints "-[5]".
    if (d.negative && !AllZero(d)) out.push_back('-');
    out += prefix;
    // Without a '0' before the point a zero integer part disappears: 0.5 with "#.##" prints ".5".
    if (d.whole == "0" && minWhole == 0) d.whole.clear();
    if (int(d.whole.size()) < minWhole) d.whole.insert(0, size_t(minWhole) - d.whole.size(), '0');
    if (grouped) AppendGrouped(out, d.whole);
    else out += d.whole;
    if (!d.frac.empty()) {
        out.push_back('.');
        out += d.frac;
    }
    out += suffix;
}

// Applies a pattern to a finite number. `exact` holds integers, which the hex pattern needs.
template <class F>
void EmitNumber(std::string& out, Digits& d, std::string_view p, F value, bool isInteger) {
    if (IsStandard(p)) {
        // Clearing bit 0x20 upper-cases an ASCII letter, which IsStandard has already made sure
        // this is.
        char kind = char(p[0] & ~0x20);  // upper case
        int n = ParseCount(p.substr(1), -2);
        if (n == -1) {
            out += p;  // e.g. "F999": not a pattern we know, show it rather than guess
            return;
        }
        switch (kind) {
            case 'F': EmitFixed(out, d, n == -2 ? 2 : n, false); return;
            case 'N': EmitFixed(out, d, n == -2 ? 2 : n, true); return;
            // The count is a minimum number of integer digits here, not of decimals, so 5 with
            // "D3" prints "005".
            case 'D': EmitFixed(out, d, 0, false, n == -2 ? 1 : n); return;
            case 'P':
                TimesHundred(d);
                EmitFixed(out, d, n == -2 ? 2 : n, false);
                out += " %";
                return;
            case 'X':
                // Negative integers print as their 64-bit two's complement, so -1 gives sixteen F
                // digits. Floating values leave the switch and take the plain form below.
                if (isInteger) {
                    char buf[32];
                    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned long long>(
                                               static_cast<long long>(value)), 16);
                    std::string hex(buf, r.ptr);
                    if (p[0] == 'X')
                        for (char& c : hex) c = char(c >= 'a' && c <= 'f' ? c - 32 : c);
                    // The signed comparison matters, because n is -2 when no count was given and
                    // must then add no padding. 255 with "X4" prints "00FF".
                    if (n > int(hex.size())) out.append(size_t(n) - hex.size(), '0');
                    out += hex;
                    return;
                }
                break;
            case 'E': {
                char buf[64];
                // Six decimals are the default. 1500 with "E2" prints "1.50E+03", and a lower-case
                // letter gives a lower-case exponent.
                std::snprintf(buf, sizeof buf, p[0] == 'E' ? "%.*E" : "%.*e", n == -2 ? 6 : n, double(value));
                out += buf;
                return;
            }
            case 'G':
            case 'R': break;
            default: break;
        }
        // Unknown letter or general: the plain form.
        if (d.negative) out.push_back('-');
        out += d.whole;
        if (!d.frac.empty()) {
            out.push_back('.');
            out += d.frac;
        }
        return;
    }
    EmitCustom(out, d, p);
}

template <class F>
void AppendFloating(std::string& out, F v, std::string_view pattern) {
    // NaN and infinities have no digits to split, so they are written as words before any pattern
    // is looked at.
    if (std::isnan(v)) {
        out += "NaN";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-Infinity" : "Infinity";
        return;
    }
    if (pattern.empty() || pattern == "G" || pattern == "g" || pattern == "R" || pattern == "r") {
        char buf[64];
        F a = std::fabs(v);
        // Fixed notation is kept for sizes that read well, so 0.5 prints "0.5" while 1e20 prints
        // "1e+20". Zero is tested on its own because it lies below the lower bound.
        auto fmt = (a == 0 || (a >= F(1e-5) && a < F(1e15))) ? std::chars_format::fixed
                                                                : std::chars_format::scientific;
        auto r = std::to_chars(buf, buf + sizeof buf, v, fmt);
        out.append(buf, r.ptr);
        return;
    }
    Digits d;
    // Rounding works on the shortest decimal text rather than the binary value, which is why
    // 2.675f counts as a true half.
    ShortestFixed(v, d);
    EmitNumber(out, d, pattern, v, false);
}

// Writes the value straight into out, then measures what was added and pads around it, so no
// temporary string is needed. A positive width puts the spaces in front: 42 with width 6 gets
// four. Longer text is never cut.
void AppendArg(std::string& out, const Arg& a, std::string_view pattern, int align) {
    size_t start = out.size();
    a.append(out, a.ptr, pattern);
    size_t width = size_t(align < 0 ? -align : align);
    size_t len = out.size() - start;
    if (len >= width) return;
    if (align > 0) out.insert(start, width - len, ' ');
    else out.append(width - len, ' ');
}

}  // namespace

void AppendBool(std::string& out, bool v) { out += v ? "True" : "False"; }

void AppendSigned(std::string& out, long long v, std::string_view pattern) {
    if (pattern.empty()) {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, r.ptr);
        return;
    }
    Digits d;
    // Subtracting from zero in unsigned arithmetic is well defined for the lowest long long too,
    // where a plain negation would overflow.
    unsigned long long mag = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    IntegerDigits(mag, v < 0, d);
    EmitNumber(out, d, pattern, v, true);
}

void AppendUnsigned(std::string& out, unsigned long long v, std::string_view pattern) {
    if (pattern.empty()) {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, r.ptr);
        return;
    }
    Digits d;
    IntegerDigits(v, false, d);
    // The F, N, D and P forms read the digits in d, not this cast value. The hex form casts it
    // back to the same 64 bits.
    EmitNumber(out, d, pattern, static_cast<long long>(v), true);
}

void AppendFloat(std::string& out, float v, std::string_view pattern) { AppendFloating(out, v, pattern); }
void AppendDouble(std::string& out, double v, std::string_view pattern) { AppendFloating(out, v, pattern); }
void AppendText(std::string& out, std::string_view v) { out += v; }

// Scans the format once from left to right. Each pass handles one brace, one run of plain text or
// one placeholder and moves i forward, so even malformed text cannot stall the loop.
void FormatInto(std::string& out, std::string_view fmt, const Arg* args, std::size_t count) {
    size_t i = 0, n = fmt.size();
    while (i < n) {
        char c = fmt[i];
        if (c == '}') {
            // "}}" is an escaped brace; a lone one is kept as written.
            out.push_back('}');
            i += (i + 1 < n && fmt[i + 1] == '}') ? 2 : 1;
            continue;
        }
        if (c != '{') {
            size_t next = fmt.find_first_of("{}", i);
            if (next == std::string_view::npos) next = n;
            out.append(fmt.substr(i, next - i));
            i = next;
            continue;
        }
        if (i + 1 < n && fmt[i + 1] == '{') {
            out.push_back('{');
            i += 2;
            continue;
        }
        // {index[,alignment][:pattern]}
        size_t close = fmt.find('}', i + 1);
        size_t reopen = fmt.find('{', i + 1);
        // Without a closing brace, or with another '{' before it, this brace is plain text. In "{a
        // {0}" the first one is printed and the scan still finds the real placeholder.
        if (close == std::string_view::npos || (reopen != std::string_view::npos && reopen < close)) {
            out.push_back('{');
            ++i;
            continue;
        }
        std::string_view inner = fmt.substr(i + 1, close - i - 1);
        std::string_view whole = fmt.substr(i, close - i + 1);
        std::string_view pattern;
        // The pattern is cut off before looking for a comma, so the one in "{0:#,##0}" is not
        // taken for an alignment.
        size_t colon = inner.find(':');
        if (colon != std::string_view::npos) {
            pattern = inner.substr(colon + 1);
            inner = inner.substr(0, colon);
        }
        int align = 0;
        bool ok = true;
        size_t comma = inner.find(',');
        if (comma != std::string_view::npos) {
            std::string_view a = inner.substr(comma + 1);
            while (!a.empty() && a.front() == ' ') a.remove_prefix(1);
            while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
            auto r = std::from_chars(a.data(), a.data() + a.size(), align);
            // The number must use up all the text, so "5x" is refused. The limits keep a typing
            // slip from producing huge padding.
            ok = !a.empty() && r.ec == std::errc() && r.ptr == a.data() + a.size() && align > -1000 && align < 1000;
            inner = inner.substr(0, comma);
        }
        while (!inner.empty() && inner.back() == ' ') inner.remove_suffix(1);
        size_t index = 0;
        auto r = std::from_chars(inner.data(), inner.data() + inner.size(), index);
        // The index is unsigned, so a minus sign fails to parse. Only trailing spaces were
        // removed, so "{ 0}" is malformed too.
        ok = ok && !inner.empty() && r.ec == std::errc() && r.ptr == inner.data() + inner.size();
        if (!ok || index >= count) {
            out.append(whole);
        } else {
            AppendArg(out, args[index], pattern, align);
        }
        i = close + 1;
    }
}

}  // namespace bw::format_detail
