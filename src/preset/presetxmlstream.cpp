/*
 * Loads a whole document into a token list up front, then hands the tokens out one at a time.
 * setDevice() fills the list, from the subset tokenizer or, failing that, from QXmlStreamReader.
 * readNext() is the only step forward through it, and the skipping and text calls are loops over
 * readNext(). Errors are sticky: once one is raised or played back, readNext() gives Invalid until
 * setDevice() is called again.
 */
#include "presetxmlstream.h"

#include "preset/xmlsubsettokenizer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QIODevice>
#include <QXmlStreamReader>

namespace {

// Larger documents, far beyond any preset, are not held whole: QXmlStreamReader reads them from the device.
constexpr qint64 MaxHeldDocumentBytes = 256 * 1024 * 1024;

// The view does not own the bytes, so the array must outlive it.
std::string_view view(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

} // namespace

void PresetXmlStream::setDevice(QIODevice *device)
{
    m_tokens.clear();
    m_document.clear();
    m_subset = false;
    m_hasRecordedError = false;
    m_recordedError.clear();
    m_next = 0;
    m_type = NoToken;
    m_current = nullptr;
    m_hasError = false;
    m_error.clear();
    m_nameTexts.clear();
    // A sequential device cannot tell its full size here, so it is read whole whatever its length.
    // Exactly 256 MiB is still held.
    if (!device->isSequential() && device->bytesAvailable() > MaxHeldDocumentBytes) {
        QXmlStreamReader reader(device);
        record(reader);
        return;
    }
    // A buffer's bytes are shared rather than copied.
    auto *buffer = qobject_cast<QBuffer *>(device);
    // data() gives the whole buffer whatever its position, so it stands for the rest of the device
    // only at position 0.
    if (buffer && buffer->pos() == 0) {
        m_document = buffer->data();
        // Leaves the buffer at its end, as readAll() would.
        buffer->seek(buffer->size());
    } else {
        m_document = device->readAll();
    }
    XmlSubsetTokenizer tokenizer;
    m_subset = tokenizer.tokenize(view(m_document), m_tokens);
    if (!m_subset) {
        // The device is already consumed at this point, so the second attempt reads the held
        // bytes.
        QBuffer buffer(&m_document);
        buffer.open(QIODevice::ReadOnly);
        QXmlStreamReader reader(&buffer);
        record(reader);
    }
}

void PresetXmlStream::record(QXmlStreamReader &reader)
{
    m_hasRecordedError = !m_tokens.read(reader, &m_recordedError);
}

PresetXmlStream::TokenType PresetXmlStream::readNext()
{
    if (m_hasError)
        return m_type = Invalid;
    if (m_type == EndDocument)
        return m_type;
    const std::vector<XmlTokens::Token> &tokens = m_tokens.tokens();
    if (m_next == tokens.size()) {
        m_current = nullptr;
        // The recorded error comes up only after the tokens before it were handed out, as it would
        // in a streaming read.
        if (m_hasRecordedError) {
            m_hasError = true;
            m_error = m_recordedError;
            return m_type = Invalid;
        }
        return m_type = EndDocument;
    }
    m_current = &tokens[m_next++];
    switch (m_current->type) {
    case XmlTokens::Type::StartElement:
        return m_type = StartElement;
    case XmlTokens::Type::EndElement:
        return m_type = EndElement;
    case XmlTokens::Type::Characters:
        break;
    }
    return m_type = Characters;
}

bool PresetXmlStream::readNextStartElement()
{
    for (;;) {
        switch (readNext()) {
        case StartElement:
            return true;
        case EndElement:
        case EndDocument:
        case Invalid:
            return false;
        default:
            break;
        }
    }
}

// Counts open elements: from the start of a in <a><b/></a>, depth goes 1, 2, 1, 0.
void PresetXmlStream::skipCurrentElement()
{
    int depth = 1;
    while (depth > 0) {
        switch (readNext()) {
        case StartElement:
            ++depth;
            break;
        case EndElement:
            --depth;
            break;
        case EndDocument:
        case Invalid:
            return;
        default:
            break;
        }
    }
}

std::string_view PresetXmlStream::readElementText()
{
    if (m_type != StartElement)
        return {};
    // Texts that follow each other are one token already; only a document played back may give more.
    std::string_view text;
    int pieces = 0;
    for (;;) {
        switch (readNext()) {
        case Characters: {
            const std::string_view piece = m_tokens.text(*m_current);
            if (pieces == 0) {
                text = piece;
            } else {
                // One piece is returned as a view without a copy. With "ab" then "cd", the second
                // piece copies "ab" into m_joinedText and appends "cd"; later pieces only append.
                if (pieces == 1)
                    m_joinedText.assign(text);
                m_joinedText.append(piece);
                // Taken anew after each append, which may move the string's storage.
                text = m_joinedText;
            }
            ++pieces;
            break;
        }
        case EndElement:
            return text;
        // The text read so far is returned on errors too, so only hasError() tells a cut text from
        // a full one.
        case Invalid:
            return text;
        default:
            if (!m_hasError)
                raiseError(QCoreApplication::translate("QXmlStream", "Expected character data."));
            return text;
        }
    }
}

const QString &PresetXmlStream::name() const
{
    static const QString none;
    if (!m_current || m_current->name < 0)
        return none;
    // Sized once per document, so references handed out earlier are not moved by a later resize.
    if (m_nameTexts.empty())
        m_nameTexts.resize(std::size_t(m_tokens.nameCount()));
    QString &text = m_nameTexts[std::size_t(m_current->name)];
    if (text.isNull())
        text = QString::fromStdString(m_tokens.name(m_current->name));
    return text;
}

int PresetXmlStream::nameId(const QString &name) const
{
    // The temporary UTF-8 array lives until the end of this statement, long enough for the lookup.
    return m_tokens.find(view(name.toUtf8()));
}

QString PresetXmlStream::attribute(std::string_view name) const
{
    if (m_type != StartElement)
        return QString();
    const int id = m_tokens.find(name);
    for (auto a = m_tokens.attributesBegin(*m_current); a != m_tokens.attributesEnd(*m_current); ++a) {
        if (a->name == id) {
            const std::string_view value = m_tokens.text(*a);
            return QString::fromUtf8(value.data(), int(value.size()));
        }
    }
    return QString();
}

// m_current stays as it was, so name() still answers for the token last read.
void PresetXmlStream::raiseError(const QString &message)
{
    m_hasError = true;
    m_error = message;
    m_type = Invalid;
}
