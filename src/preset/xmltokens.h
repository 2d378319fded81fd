#pragma once

#include <QString>

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The tokens of an XML document as the preset reader walks them: start and end of each element with its
// attributes, and the text inside the root element, in document order. Comments, processing instructions and the
// prolog leave no token; neighbouring pieces of text are one token. Names are interned (one id per distinct name),
// texts and attribute values are UTF-8 with references and line ends resolved.
class QXmlStreamReader;

class XmlTokens
{
public:
    enum class Type : unsigned char { StartElement, EndElement, Characters };

    struct Token
    {
        Type type;
        // Text: whether its bytes stand in the document as they are, rather than in the storage.
        bool inDocument;
        // Element name id; -1 for text.
        int name;
        // Text: its bytes in the document or the storage. Start element: its attributes' index range.
        int begin;
        int length;
    };

    struct Attribute
    {
        int name;
        int begin;
        int length;
    };

    // Forgets all tokens. The document is where tokens of text may point (it must outlive them).
    void clear(std::string_view document = {});
    // Replaces the tokens with those the reader gives to the end of its document; false when the reader ends in an
    // error, given in *error, the tokens then being those before it.
    bool read(QXmlStreamReader &reader, QString *error);
    // The same tokens, names and texts (ids may differ).
    bool operator==(const XmlTokens &other) const;
    bool operator!=(const XmlTokens &other) const { return !(*this == other); }

    // The id of the name, a new one when it is new.
    int intern(std::string_view name);
    // The id of the name; -1 when no token carries it.
    int find(std::string_view name) const;
    const std::string &name(int id) const { return m_names[static_cast<std::size_t>(id)]; }
    int nameCount() const { return static_cast<int>(m_names.size()); }

    void startElement(int name);
    // An attribute of the last start element, its value already appended to the text storage at valueBegin.
    void addAttribute(int name, int valueBegin);
    void addAttribute(int name, std::string_view value);
    void endElement(int name);
    // Text appended to the storage from textBegin on; joins a text token right before it.
    void addText(int textBegin);
    void addText(std::string_view text);
    // Text that stands in the document as it is, from the offset on.
    void addDocumentText(int begin, int length);

    // Where the tokenizer writes texts and values.
    std::string &storage() { return m_storage; }

    const std::vector<Token> &tokens() const { return m_tokens; }
    std::string_view text(const Token &token) const
    {
        return token.inDocument ? m_document.substr(std::size_t(token.begin), std::size_t(token.length))
                                : view(token.begin, token.length);
    }
    std::string_view text(const Attribute &attribute) const { return view(attribute.begin, attribute.length); }
    const Attribute *attributesBegin(const Token &start) const { return m_attributes.data() + start.begin; }
    const Attribute *attributesEnd(const Token &start) const { return attributesBegin(start) + start.length; }

private:
    std::string_view view(int begin, int length) const
    {
        return std::string_view(m_storage.data() + begin, static_cast<std::size_t>(length));
    }

    std::string_view m_document;
    std::vector<Token> m_tokens;
    std::vector<Attribute> m_attributes;
    std::string m_storage;
    // A deque keeps each name where it is, so the index's views stay valid.
    std::deque<std::string> m_names;
    std::unordered_map<std::string_view, int> m_index;
};
