/*
 * Keeps a document's tokens in flat vectors that refer to each other by index: a token carries a
 * name id and, by its type, a range of attributes, of the storage or of the document itself. Names
 * go through intern() before a token can carry them, and attributes and adjoining text extend the
 * last token, so calls must come in document order. read() fills the same structures from a
 * QXmlStreamReader, and operator== compares two sets by content.
 */
#include "xmltokens.h"

#include <QXmlStreamReader>

namespace {

// The view is valid only while the bytes live. read() passes temporaries, which last to the end of
// the full expression, so whatever receives the view has to copy it.
std::string_view utf8View(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

} // namespace

void XmlTokens::clear(std::string_view document)
{
    m_document = document;
    m_tokens.clear();
    m_attributes.clear();
    m_storage.clear();
    // The index's keys are views of the strings in m_names, so the two are emptied together.
    m_index.clear();
    m_names.clear();
}

int XmlTokens::intern(std::string_view name)
{
    const auto found = m_index.find(name);
    if (found != m_index.end())
        return found->second;
    // The id is the position the name is about to take in m_names, so it is read before the name
    // is added.
    const int id = nameCount();
    m_names.emplace_back(name);
    // The key has to view the stored copy, not the argument, whose bytes may be gone after the
    // call.
    m_index.emplace(m_names.back(), id);
    return id;
}

int XmlTokens::find(std::string_view name) const
{
    const auto found = m_index.find(name);
    return found == m_index.end() ? -1 : found->second;
}

void XmlTokens::startElement(int name)
{
    // The range starts empty at the end of m_attributes; each addAttribute() that follows makes it
    // one longer.
    m_tokens.push_back({Type::StartElement, false, name, static_cast<int>(m_attributes.size()), 0});
}

void XmlTokens::addAttribute(int name, int valueBegin)
{
    // The value is everything from valueBegin to the end of the storage, so nothing else may be
    // appended before this call.
    m_attributes.push_back({name, valueBegin, static_cast<int>(m_storage.size()) - valueBegin});
    ++m_tokens.back().length;
}

void XmlTokens::addAttribute(int name, std::string_view value)
{
    const int begin = static_cast<int>(m_storage.size());
    m_storage.append(value);
    addAttribute(name, begin);
}

void XmlTokens::endElement(int name)
{
    m_tokens.push_back({Type::EndElement, false, name, 0, 0});
}

// Empty text leaves no token. A document token "ab" followed by "&" at storage offset 5 becomes
// one storage token with begin 5 and length 3.
void XmlTokens::addText(int textBegin)
{
    const int length = static_cast<int>(m_storage.size()) - textBegin;
    if (length == 0)
        return;
    if (!m_tokens.empty() && m_tokens.back().type == Type::Characters) {
        Token &previous = m_tokens.back();
        if (previous.inDocument) {
            // Both go to the storage, the earlier first.
            const std::string text(m_storage, std::size_t(textBegin));
            // This views the document, so cutting the storage below leaves it intact; the new text
            // lies in the part cut off and therefore needed its own copy.
            const std::string_view earlier = this->text(previous);
            m_storage.resize(std::size_t(textBegin));
            previous.inDocument = false;
            previous.begin = textBegin;
            m_storage.append(earlier);
            m_storage.append(text);
            previous.length = static_cast<int>(m_storage.size()) - textBegin;
            return;
        }
        // Only text is appended between two text tokens, so the earlier one ends where this one begins.
        previous.length += length;
        return;
    }
    m_tokens.push_back({Type::Characters, false, -1, textBegin, length});
}

void XmlTokens::addDocumentText(int begin, int length)
{
    if (length == 0)
        return;
    if (!m_tokens.empty() && m_tokens.back().type == Type::Characters) {
        Token &previous = m_tokens.back();
        // A token at offset 5 with length 3 simply grows when the next piece starts at 8. After a
        // gap, such as a comment, one range can't cover both, so the piece goes through the
        // storage.
        if (previous.inDocument && previous.begin + previous.length == begin) {
            previous.length += length;
            return;
        }
        addText(m_document.substr(std::size_t(begin), std::size_t(length)));
        return;
    }
    m_tokens.push_back({Type::Characters, true, -1, begin, length});
}

void XmlTokens::addText(std::string_view text)
{
    const int begin = static_cast<int>(m_storage.size());
    m_storage.append(text);
    addText(begin);
}

bool XmlTokens::read(QXmlStreamReader &reader, QString *error)
{
    // No document is set, so all text read here is copied to the storage.
    clear();
    // Text outside the root element is left out, as the tokenizer leaves it.
    int depth = 0;
    // atEnd() is also true after an error, which ends the loop with the tokens read so far.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            ++depth;
            startElement(intern(utf8View(reader.name().toUtf8())));
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute &a : attributes)
                addAttribute(intern(utf8View(a.qualifiedName().toUtf8())), utf8View(a.value().toUtf8()));
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            endElement(intern(utf8View(reader.name().toUtf8())));
            break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            if (depth > 0)
                addText(utf8View(reader.text().toUtf8()));
            break;
        default:
            break;
        }
    }
    if (error)
        *error = reader.errorString();
    return !reader.hasError();
}

bool XmlTokens::operator==(const XmlTokens &other) const
{
    if (m_tokens.size() != other.m_tokens.size())
        return false;
    for (std::size_t i = 0; i < m_tokens.size(); ++i) {
        const Token &a = m_tokens[i];
        const Token &b = other.m_tokens[i];
        if (a.type != b.type)
            return false;
        if (a.type == Type::Characters) {
            if (text(a) != other.text(b))
                return false;
            continue;
        }
        // Ids depend on the order in which each side met its names, so the names themselves are
        // compared.
        if (name(a.name) != other.name(b.name))
            return false;
        if (a.type == Type::EndElement)
            continue;
        if (a.length != b.length)
            return false;
        // Checking the end of one side is enough because the counts are equal. The order of
        // attributes matters.
        for (auto x = attributesBegin(a), y = other.attributesBegin(b); x != attributesEnd(a); ++x, ++y) {
            if (name(x->name) != other.name(y->name) || text(*x) != other.text(*y))
                return false;
        }
    }
    return true;
}
