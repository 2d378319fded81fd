#pragma once

#include "preset/xmltokens.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

class QIODevice;
class QXmlStreamReader;

// The calls of QXmlStreamReader that the preset reader makes, with their meaning, over the tokens of a whole
// document. A document that XmlSubsetTokenizer takes (any the application writes) is tokenized by it, several
// times faster; any other is read by QXmlStreamReader and its tokens and error are played back, so that such a
// document reads, and fails with the messages, as it always did.
class PresetXmlStream
{
public:
    enum TokenType { NoToken, StartElement, EndElement, Characters, EndDocument, Invalid };

    // Reads the rest of the open device and tokenizes it; the stream then stands before the first token.
    void setDevice(QIODevice *device);
    // Whether the subset tokenizer read the document.
    bool isSubset() const { return m_subset; }

    TokenType readNext();
    TokenType tokenType() const { return m_type; }
    bool atEnd() const { return m_type == EndDocument || m_type == Invalid; }
    // To the next start element, true, or to the end of the current element (or an error), false.
    bool readNextStartElement();
    // To the end of the current start element, past everything inside it.
    void skipCurrentElement();
    // The text of the current start element, up to its end; an element inside fails the stream. Valid until the
    // next call of the stream.
    std::string_view readElementText();

    // The current element's name, as an id of this document's names and as text (which stays valid as long as the
    // stream). Ids run from 0 to nameCount() - 1.
    int nameId() const { return m_current ? m_current->name : -1; }
    const QString &name() const;
    int nameCount() const { return m_tokens.nameCount(); }
    // The id of the name in this document; -1 when no element or attribute has it.
    int nameId(const QString &name) const;
    // The value of the current start element's attribute; empty when it has none of that name.
    QString attribute(std::string_view name) const;

    void raiseError(const QString &message);
    bool hasError() const { return m_hasError; }
    QString errorString() const { return m_error; }

private:
    void record(QXmlStreamReader &reader);

    // The tokens' texts may stand in the document.
    QByteArray m_document;
    XmlTokens m_tokens;
    bool m_subset = false;
    // QXmlStreamReader's error after the last recorded token.
    bool m_hasRecordedError = false;
    QString m_recordedError;

    std::size_t m_next = 0;
    TokenType m_type = NoToken;
    const XmlTokens::Token *m_current = nullptr;
    bool m_hasError = false;
    QString m_error;
    std::string m_joinedText;
    mutable std::vector<QString> m_nameTexts;
};
