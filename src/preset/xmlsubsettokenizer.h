#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

class XmlTokens;

// A strict, fast tokenizer of the plain XML that preset files hold: UTF-8, an optional byte order mark and XML
// declaration, elements with attributes, text with the five standard entities and character references, comments
// and processing instructions. It accepts a document only when it is well-formed and inside that subset, and then
// gives exactly the tokens QXmlStreamReader gives; anything else (namespaces, CDATA sections, document types, other
// encodings, characters that only some readers take, names beyond ASCII) it refuses, naming the reason and the
// offset, so that the caller can read the document with QXmlStreamReader instead.
class XmlSubsetTokenizer
{
public:
    // Replaces the tokens with those of the whole document; false, with the tokens incomplete, when it is refused.
    bool tokenize(std::string_view document, XmlTokens &tokens);

    // Why the last document was refused, and the byte offset where that was found; null when it was not.
    const char *error() const { return m_error; }
    std::size_t errorOffset() const { return m_errorOffset; }

private:
    bool fail(const char *reason);
    bool failAt(const unsigned char *at, const char *reason);
    bool atEnd() const { return m_p == m_end; }
    bool startsWith(std::string_view text) const;
    // Where the two bytes next occur from the current position on; null when they do not.
    const unsigned char *find(const char pair[2]) const;
    bool skipSpaces();
    std::string_view readName();
    bool readDeclaration();
    bool readQuotedDeclarationValue(std::string_view expected, bool ignoreCase);
    bool readMisc();
    bool readComment();
    bool readProcessingInstruction();
    bool readElements();
    bool readStartTag();
    bool readEndTag();
    bool readText();
    bool readAttributeValue();
    bool readReference();
    bool skipCharacters(const unsigned char *to);

    const unsigned char *m_begin = nullptr;
    const unsigned char *m_p = nullptr;
    const unsigned char *m_end = nullptr;
    XmlTokens *m_tokens = nullptr;
    std::vector<int> m_open;
    const char *m_error = nullptr;
    std::size_t m_errorOffset = 0;
};
