/*
 * Reads a document in one forward pass over its bytes and fills an XmlTokens with elements,
 * attributes and text, taking only a strict subset of XML. Whatever falls outside the subset is
 * refused with a reason and a byte offset, never repaired or skipped. The read methods share the
 * cursor m_p and each leaves it just behind what it has read, so their order is the order of the
 * document. The stack m_open holds the ids of the elements still open and decides when the root
 * has ended. After a failure the tokens read so far remain in the XmlTokens, so the result of
 * tokenize has to be checked before they are used.
 */
#include "xmlsubsettokenizer.h"

#include "preset/xmltokens.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <climits>
#include <cstring>

namespace {

// Marks input that stops too early, as opposed to input that is wrong. The readers test for the
// end before they judge a byte, so that a cut-off document gets this reason.
const char PrematureEnd[] = "Premature end of document";

// Just the four white space characters of XML. Unlike std::isspace this takes no vertical tab or
// form feed and does not depend on the locale.
constexpr bool isSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// ASCII only, and without the colon, so prefixed names and names with other letters do not pass as
// names of the subset.
constexpr bool isNameStart(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

constexpr bool isNameChar(unsigned char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Names beginning with "xml" in any case are reserved.
bool startsWithXml(std::string_view name)
{
    // Setting bit 0x20 turns an ASCII capital into its small letter: 'X' is 0x58 and becomes 0x78,
    // 'x'. No other byte but these two gives 'x', so the test is exact.
    return name.size() >= 3 && (name[0] | 0x20) == 'x' && (name[1] | 0x20) == 'm' && (name[2] | 0x20) == 'l';
}

// Bytes that text takes as they are: printable ASCII but for markup, references and the start of "]]>", and the
// tab and line feed.
constexpr std::array<bool, 256> plainTextBytes()
{
    // Starts all false, so bytes from 0x80 on, controls and DEL stop a run. Carriage return stays
    // false too, because readText has to turn it into a line feed.
    std::array<bool, 256> plain {};
    for (int c = 0x20; c < 0x7f; ++c)
        plain[std::size_t(c)] = c != '<' && c != '&' && c != ']';
    plain['\t'] = true;
    plain['\n'] = true;
    return plain;
}
constexpr std::array<bool, 256> PlainText = plainTextBytes();

// The first byte from p on that text does not take as it is; end when there is none. Preset text is long runs of
// digits and spaces: they are passed sixteen bytes at a time.
const unsigned char *skipPlainText(const unsigned char *p, const unsigned char *end)
{
#if defined(__SSE2__)
    // These constants and PlainText must describe the same bytes. If the vector loop let a
    // carriage return pass, it would reach the text unresolved; if it stopped at a plain byte,
    // readText would refuse that byte.
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i less = _mm_set1_epi8('<');
    const __m128i ampersand = _mm_set1_epi8('&');
    const __m128i bracket = _mm_set1_epi8(']');
    const __m128i del = _mm_set1_epi8(0x7f);
    // A block is loaded only when 16 bytes remain, so nothing behind end is read. The load takes
    // any alignment.
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // Compared as signed bytes, both the controls and every byte from 0x80 on are below the space.
        const __m128i spaces = _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lineFeed));
        // The and-not clears tab and line feed from the bytes below the space. Tab is 9 and below
        // 32, but is cleared; 0x80 counts as -128 and stays a stop.
        __m128i stop = _mm_andnot_si128(spaces, _mm_cmplt_epi8(v, space));
        stop = _mm_or_si128(stop, _mm_or_si128(_mm_cmpeq_epi8(v, less), _mm_cmpeq_epi8(v, ampersand)));
        stop = _mm_or_si128(stop, _mm_or_si128(_mm_cmpeq_epi8(v, bracket), _mm_cmpeq_epi8(v, del)));
        // Bit i of the mask belongs to byte i, so the lowest set bit is the first stop: a mask of
        // 0x0020 gives p + 5. The count is undefined for 0, hence the test before it.
        const int mask = _mm_movemask_epi8(stop);
        if (mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    // Takes the last 15 bytes or fewer after the blocks, or the whole run where SSE2 is not
    // available.
    while (p < end && PlainText[*p])
        ++p;
    return p;
}

// The characters the subset takes, literally or by reference: those every XML reader takes alike. Controls (but tab,
// line feed and carriage return), DEL and the C1 controls, the non-characters, the byte order mark (at the start
// it is no character) and what is no Unicode character at all are left to the full reader.
bool isSubsetCharacter(char32_t c)
{
    if (c < 0x80)
        return (c >= 0x20 && c < 0x7f) || c == '\t' || c == '\n' || c == '\r';
    if (c < 0xa0 || (c >= 0xd800 && c < 0xe000) || (c >= 0xfdd0 && c < 0xfdf0) || c == 0xfeff || c > 0x10ffff)
        return false;
    // The last two code points of every plane are non-characters. 0x1ffff masked gives 0xfffe and
    // is refused, 0xfffd gives 0xfffc and is taken.
    return (c & 0xfffe) != 0xfffe;
}

// The length of the UTF-8 sequence of a subset character at p (its first byte not ASCII); 0 for anything else,
// overlong forms included.
int subsetUtf8Length(const unsigned char *p, const unsigned char *end)
{
    const unsigned char lead = p[0];
    int length = 0;
    char32_t c = 0;
    // 0xc0 and 0xc1 could only start overlong forms and leads above 0xf4 only values beyond
    // 0x10ffff. Bytes from 0x80 to 0xbf are continuations and cannot lead.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        c = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        c = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        c = lead & 0x07;
    } else {
        return 0;
    }
    // Has to come before the loop, which reads length bytes without looking at end again.
    if (end - p < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        // Each continuation byte adds six bits. For e2 82 ac the value goes from 0x2 to 0x82 to
        // 0x20ac.
        c = (c << 6) | (p[i] & 0x3f);
    }
    // Indexed by length; entries 0 and 1 are fillers. The sequence e0 80 80 decodes to 0, below
    // the 0x800 that three bytes must reach, and is refused as overlong.
    static constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < Smallest[length] || !isSubsetCharacter(c))
        return 0;
    return length;
}

// Expects a code point already checked, as readReference does, and does no check itself. 0xe9
// becomes c3 a9: 0xc0 | 3, then 0x80 | 0x29.
void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | (c >> 6));
        out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    } else {
        out += char(0xf0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3f));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    }
}

} // namespace

bool XmlSubsetTokenizer::tokenize(std::string_view document, XmlTokens &tokens)
{
    // All state is set anew, so one tokenizer can read several documents in turn, also after a
    // failure.
    m_begin = reinterpret_cast<const unsigned char *>(document.data());
    m_p = m_begin;
    m_end = m_begin + document.size();
    m_tokens = &tokens;
    m_open.clear();
    m_error = nullptr;
    m_errorOffset = 0;
    tokens.clear(document);
    // Token offsets are ints.
    if (document.size() > std::size_t(INT_MAX))
        return fail("Document too large");
    // m_begin stays in front of the byte order mark, so text and error offsets count its three
    // bytes.
    if (startsWith("\xef\xbb\xbf"))
        m_p += 3;
    // The space tells the declaration from a target such as "xml-stylesheet", which goes on to
    // readMisc and is refused there as a reserved name.
    if (startsWith("<?xml") && m_end - m_p > 5 && isSpace(m_p[5]) && !readDeclaration())
        return false;
    if (!readMisc())
        return false;
    if (atEnd())
        return fail("No root element");
    if (*m_p != '<')
        return fail("Text outside the root element");
    // readMisc has already taken whole comments, so what starts with "<!" here is something like a
    // document type.
    if (m_end - m_p > 1 && m_p[1] == '!')
        return fail("Markup outside the subset");
    if (!readElements() || !readMisc())
        return false;
    if (!atEnd())
        return fail("Content after the root element");
    return true;
}

bool XmlSubsetTokenizer::fail(const char *reason)
{
    // Reports the cursor, so callers leave m_p at the offending byte. Where the start of a
    // construct tells more, they use failAt.
    return failAt(m_p, reason);
}

bool XmlSubsetTokenizer::failAt(const unsigned char *at, const char *reason)
{
    m_error = reason;
    m_errorOffset = std::size_t(at - m_begin);
    return false;
}

bool XmlSubsetTokenizer::startsWith(std::string_view text) const
{
    return std::size_t(m_end - m_p) >= text.size() && std::memcmp(m_p, text.data(), text.size()) == 0;
}

const unsigned char *XmlSubsetTokenizer::find(const char pair[2]) const
{
    const unsigned char *at = m_p;
    for (;;) {
        at = static_cast<const unsigned char *>(std::memchr(at, pair[0], std::size_t(m_end - at)));
        // A first character in the last byte cannot start a pair. The test also keeps at[1] inside
        // the document.
        if (!at || m_end - at < 2)
            return nullptr;
        if (at[1] == static_cast<unsigned char>(pair[1]))
            return at;
        ++at;
    }
}

bool XmlSubsetTokenizer::skipSpaces()
{
    const unsigned char *start = m_p;
    while (!atEnd() && isSpace(*m_p))
        ++m_p;
    // Tells whether there was any space, for the places where XML demands a separator and not
    // merely allows one.
    return m_p != start;
}

std::string_view XmlSubsetTokenizer::readName()
{
    const unsigned char *start = m_p;
    // An empty view means that no name starts here, and m_p has not moved. Otherwise the view
    // points into the document itself.
    if (atEnd() || !isNameStart(*m_p))
        return {};
    ++m_p;
    while (!atEnd() && isNameChar(*m_p))
        ++m_p;
    return std::string_view(reinterpret_cast<const char *>(start), std::size_t(m_p - start));
}

// <?xml version="1.0" [encoding="UTF-8"] [standalone="yes|no"]?>, quoted either way, the encoding in any case.
bool XmlSubsetTokenizer::readDeclaration()
{
    m_p += 5;
    skipSpaces();
    if (!startsWith("version"))
        return fail("Malformed XML declaration");
    m_p += 7;
    if (!readQuotedDeclarationValue("1.0", false))
        return false;
    // Remembers the separator, because the next pseudo-attribute needs a space before it. In
    // version="1.0"encoding= the encoding is not looked for, and the missing "?>" is reported.
    bool spaced = skipSpaces();
    if (spaced && startsWith("encoding")) {
        m_p += 8;
        if (!readQuotedDeclarationValue("utf-8", true))
            return false;
        spaced = skipSpaces();
    }
    if (spaced && startsWith("standalone")) {
        m_p += 10;
        const unsigned char *at = m_p;
        if (!readQuotedDeclarationValue("yes", false)) {
            // The failed try for "yes" has moved the cursor and set an error. Both are undone, or
            // "no" would be read from the wrong place and a good declaration would leave an error
            // behind.
            m_p = at;
            m_error = nullptr;
            if (!readQuotedDeclarationValue("no", false))
                return false;
        }
        skipSpaces();
    }
    if (!startsWith("?>"))
        return fail("Malformed XML declaration");
    m_p += 2;
    return true;
}

bool XmlSubsetTokenizer::readQuotedDeclarationValue(std::string_view expected, bool ignoreCase)
{
    skipSpaces();
    if (atEnd() || *m_p != '=')
        return fail("Malformed XML declaration");
    ++m_p;
    skipSpaces();
    if (atEnd() || (*m_p != '"' && *m_p != '\''))
        return fail("Malformed XML declaration");
    const unsigned char quote = *m_p++;
    // Needs one byte more than the expected value, for the closing quote. With "1.0" expected,
    // "1.00" fails here since its fourth character is no quote, while "1.1" fails in the loop.
    if (std::size_t(m_end - m_p) <= expected.size() || m_p[expected.size()] != quote)
        return fail("XML declaration outside the subset");
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Folds only the document's letter, so with ignoreCase the expected value has to be given
        // in small letters.
        const unsigned char c = ignoreCase && m_p[i] >= 'A' && m_p[i] <= 'Z' ? m_p[i] + ('a' - 'A') : m_p[i];
        if (c != static_cast<unsigned char>(expected[i]))
            return fail("XML declaration outside the subset");
    }
    m_p += expected.size() + 1;
    return true;
}

// Spaces, comments and processing instructions, before and after the root element.
bool XmlSubsetTokenizer::readMisc()
{
    for (;;) {
        skipSpaces();
        if (startsWith("<!--")) {
            if (!readComment())
                return false;
        } else if (startsWith("<?")) {
            if (!readProcessingInstruction())
                return false;
        } else {
            // Anything else, the end included, is left to tokenize to judge.
            return true;
        }
    }
}

// Checks that every byte up to `to` is a subset character, and moves there.
bool XmlSubsetTokenizer::skipCharacters(const unsigned char *to)
{
    while (m_p < to) {
        const unsigned char c = *m_p;
        if (c < 0x80) {
            if (!isSubsetCharacter(c))
                return fail("Character outside the subset");
            ++m_p;
            continue;
        }
        const int length = subsetUtf8Length(m_p, to);
        if (length == 0)
            return fail("Character outside the subset");
        m_p += length;
    }
    return true;
}

bool XmlSubsetTokenizer::readComment()
{
    m_p += 4;
    // XML allows no "--" inside a comment, so the first one must be the end. In "<!-- a --->" a
    // third hyphen follows it and the comment is refused.
    const unsigned char *close = find("--");
    if (!close)
        return fail(PrematureEnd);
    if (!skipCharacters(close))
        return false;
    if (m_end - close < 3)
        return fail(PrematureEnd);
    if (close[2] != '>')
        return fail("'--' inside a comment");
    m_p = close + 3;
    return true;
}

bool XmlSubsetTokenizer::readProcessingInstruction()
{
    m_p += 2;
    const std::string_view target = readName();
    if (target.empty())
        return fail("Malformed processing instruction");
    // "xml" in any case is reserved: the declaration, misplaced, or names a reader may treat apart.
    if (startsWithXml(target))
        return fail("Processing instruction outside the subset");
    // The target ends at "?>" or at a space: "<?a?>" and "<?a b?>" pass, "<?a+b?>" does not.
    if (!startsWith("?>") && !skipSpaces())
        return atEnd() ? fail(PrematureEnd) : fail("Malformed processing instruction");
    const unsigned char *close = find("?>");
    if (!close)
        return fail(PrematureEnd);
    if (!skipCharacters(close))
        return false;
    m_p = close + 2;
    return true;
}

bool XmlSubsetTokenizer::readElements()
{
    // An empty root such as "<a/>" leaves m_open empty, so the loop does not run. Nesting is kept
    // on m_open and not by recursion, so deep documents do not use up the call stack.
    if (!readStartTag())
        return false;
    while (!m_open.empty()) {
        if (atEnd())
            return fail(PrematureEnd);
        if (*m_p != '<') {
            if (!readText())
                return false;
            continue;
        }
        if (m_end - m_p < 2)
            return fail(PrematureEnd);
        bool read = false;
        switch (m_p[1]) {
        case '/':
            read = readEndTag();
            break;
        case '?':
            read = readProcessingInstruction();
            break;
        case '!':
            // A document cut off after "<!" or "<!-" may have been going to be a comment, so it
            // counts as ended early and not as foreign markup.
            if (m_end - m_p < 4 && std::memcmp(m_p, "<!--", std::size_t(m_end - m_p)) == 0)
                return fail(PrematureEnd);
            // CDATA sections are not written by the application: the full reader takes them.
            read = startsWith("<!--") ? readComment() : fail("Markup outside the subset");
            break;
        default:
            read = readStartTag();
            break;
        }
        if (!read)
            return false;
    }
    return true;
}

bool XmlSubsetTokenizer::readStartTag()
{
    ++m_p;
    const std::string_view name = readName();
    if (name.empty())
        return atEnd() ? fail(PrematureEnd) : fail("Malformed start tag");
    const int id = m_tokens->intern(name);
    m_tokens->startElement(id);
    // The start token is the last one at this point. Its index is kept and the token looked up
    // again for each attribute, so no reference is held while attributes are added.
    const std::size_t firstAttribute = m_tokens->tokens().size() - 1;
    for (;;) {
        const bool spaced = skipSpaces();
        if (atEnd())
            return fail(PrematureEnd);
        if (*m_p == '>') {
            ++m_p;
            m_open.push_back(id);
            return true;
        }
        if (*m_p == '/') {
            ++m_p;
            if (atEnd())
                return fail(PrematureEnd);
            if (*m_p != '>')
                return fail("Malformed start tag");
            ++m_p;
            // An empty element gives the same start and end as "<a></a>" and never enters m_open.
            m_tokens->endElement(id);
            return true;
        }
        // Attributes need a space before them, so a="1"b="2" is refused. A colon means a prefixed
        // name, which is XML but not in the subset.
        if (!spaced)
            return fail(*m_p == ':' ? "Markup outside the subset" : "Malformed start tag");
        const std::string_view attribute = readName();
        if (attribute.empty())
            return fail("Malformed attribute");
        // Names beginning with "xml" are reserved; a namespace-aware reader takes some of them as no attributes.
        if (startsWithXml(attribute))
            return fail("Markup outside the subset");
        const int attributeId = m_tokens->intern(attribute);
        const XmlTokens::Token &start = m_tokens->tokens()[firstAttribute];
        // Comparing ids is enough because intern gives equal names the same id. The attribute
        // being read is not added yet, so it does not meet itself.
        for (auto a = m_tokens->attributesBegin(start); a != m_tokens->attributesEnd(start); ++a) {
            if (a->name == attributeId)
                return fail("Attribute given twice");
        }
        skipSpaces();
        if (!atEnd() && *m_p != '=')
            return fail(*m_p == ':' ? "Markup outside the subset" : "Malformed attribute");
        if (!atEnd())
            ++m_p;
        skipSpaces();
        if (atEnd())
            return fail(PrematureEnd);
        // The value is written to the end of the storage from here on, so nothing else may be
        // appended before addAttribute. An offset stays right when the storage grows, where a
        // pointer would not.
        const int valueBegin = static_cast<int>(m_tokens->storage().size());
        if (!readAttributeValue())
            return false;
        m_tokens->addAttribute(attributeId, valueBegin);
    }
}

bool XmlSubsetTokenizer::readEndTag()
{
    const unsigned char *tag = m_p;
    m_p += 2;
    const std::string_view name = readName();
    if (name.empty())
        return atEnd() ? fail(PrematureEnd) : fail("Malformed end tag");
    // Called only from the loop in readElements, which runs while m_open is not empty, so there is
    // an element to close.
    const int open = m_open.back();
    if (name != m_tokens->name(open))
        return failAt(tag, "End tag does not match the start tag");
    skipSpaces();
    if (atEnd())
        return fail(PrematureEnd);
    if (*m_p != '>')
        return fail("Malformed end tag");
    ++m_p;
    m_open.pop_back();
    m_tokens->endElement(open);
    return true;
}

// Text up to the next markup. Text without references and carriage returns stays where it stands in the document;
// other text is written to the storage with references and line ends resolved.
bool XmlSubsetTokenizer::readText()
{
    const unsigned char *start = m_p;
    std::string &out = m_tokens->storage();
    int textBegin = -1;
    const unsigned char *run = m_p;
    const auto flush = [&] {
        // Up to the first flush nothing has been copied, so the run is set back to the start of
        // the text. For "a&lt;b" the first flush writes "a", the reference adds "<" and the last
        // flush adds "b".
        if (textBegin < 0) {
            textBegin = static_cast<int>(out.size());
            run = start;
        }
        out.append(reinterpret_cast<const char *>(run), std::size_t(m_p - run));
    };
    while (!atEnd()) {
        m_p = skipPlainText(m_p, m_end);
        if (atEnd())
            break;
        const unsigned char c = *m_p;
        if (c == '<')
            break;
        if (c == ']') {
            // A lone bracket is ordinary text. Going on by one byte finds the forbidden end in
            // "]]]>" too, at the second bracket.
            if (m_end - m_p >= 3 && m_p[1] == ']' && m_p[2] == '>')
                return fail("']]>' in text");
            ++m_p;
        } else if (c >= 0x80) {
            const int length = subsetUtf8Length(m_p, m_end);
            if (length == 0)
                return fail("Character outside the subset");
            m_p += length;
        } else if (c == '&') {
            flush();
            if (!readReference())
                return false;
            run = m_p;
        } else if (c == '\r') {
            // CR LF and a lone CR are one line feed.
            flush();
            out += '\n';
            ++m_p;
            if (!atEnd() && *m_p == '\n')
                ++m_p;
            run = m_p;
        } else {
            return fail("Character outside the subset");
        }
    }
    if (textBegin < 0) {
        m_tokens->addDocumentText(static_cast<int>(start - m_begin), static_cast<int>(m_p - start));
        return true;
    }
    flush();
    m_tokens->addText(textBegin);
    return true;
}

// A quoted value; tab, line feed, carriage return and CR LF each become one space, as XML normalises values.
bool XmlSubsetTokenizer::readAttributeValue()
{
    const unsigned char quote = *m_p;
    if (quote != '"' && quote != '\'')
        return fail("Malformed attribute");
    ++m_p;
    std::string &out = m_tokens->storage();
    for (;;) {
        if (atEnd())
            return fail(PrematureEnd);
        const unsigned char c = *m_p;
        // Only the quote that opened the value ends it; the other kind is an ordinary character.
        if (c == quote) {
            ++m_p;
            return true;
        }
        if (c >= 0x20 && c < 0x7f && c != '<' && c != '&') {
            out += char(c);
            ++m_p;
        } else if (c == '&') {
            if (!readReference())
                return false;
        } else if (c == '\t' || c == '\n' || c == '\r') {
            // Applies to literal white space alone. A line feed written as &#10; goes through
            // readReference and stays a line feed.
            out += ' ';
            ++m_p;
            if (c == '\r' && !atEnd() && *m_p == '\n')
                ++m_p;
        } else if (c >= 0x80) {
            const int length = subsetUtf8Length(m_p, m_end);
            if (length == 0)
                return fail("Character outside the subset");
            out.append(reinterpret_cast<const char *>(m_p), std::size_t(length));
            m_p += length;
        } else {
            return fail(c == '<' ? "'<' in an attribute value" : "Character outside the subset");
        }
    }
}

// &lt; &gt; &amp; &apos; &quot; and &#decimal; or &#xhex; of a subset character, appended to the storage.
bool XmlSubsetTokenizer::readReference()
{
    const unsigned char *reference = m_p;
    ++m_p;
    std::string &out = m_tokens->storage();
    if (!atEnd() && *m_p == '#') {
        ++m_p;
        // Only a small x starts a hexadecimal reference. "&#X41;" is read as decimal, finds no
        // digit and is malformed.
        const bool hex = !atEnd() && *m_p == 'x';
        if (hex)
            ++m_p;
        char32_t value = 0;
        int digits = 0;
        for (; !atEnd(); ++m_p, ++digits) {
            const unsigned char c = *m_p;
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                digit = (c | 0x20) - 'a' + 10;
            if (digit < 0)
                break;
            value = value * (hex ? 16 : 10) + char32_t(digit);
            // Tested after every digit, so the value is at most 0x10ffff before the next
            // multiplication and cannot overflow 32 bits, however many digits follow.
            if (value > 0x10ffff)
                return failAt(reference, "Character reference outside the subset");
        }
        if (atEnd())
            return fail(PrematureEnd);
        if (digits == 0 || *m_p != ';')
            return failAt(reference, "Malformed character reference");
        if (!isSubsetCharacter(value))
            return failAt(reference, "Character reference outside the subset");
        ++m_p;
        appendUtf8(out, value);
        return true;
    }
    const std::string_view name = readName();
    if (atEnd())
        return fail(PrematureEnd);
    if (*m_p != ';')
        return failAt(reference, "Malformed entity reference");
    // The five entities XML predefines. No others can be declared, since a document type is
    // refused.
    static const struct
    {
        std::string_view name;
        char value;
    } Entities[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
    for (const auto &entity : Entities) {
        if (name == entity.name) {
            ++m_p;
            // The character goes straight to the storage and is not read again as markup, so
            // "&amp;lt;" yields the text "&lt;".
            out += entity.value;
            return true;
        }
    }
    return failAt(reference, "Unknown entity");
}
