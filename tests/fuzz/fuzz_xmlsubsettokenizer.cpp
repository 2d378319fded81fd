// Tokenizes arbitrary bytes with the preset reader's own XML tokenizer and holds it to QXmlStreamReader: whatever it
// accepts, QXmlStreamReader must read without error into the very same tokens. What it refuses, the preset reader
// leaves to QXmlStreamReader, so a refusal needs no check here.
#include "preset/xmlsubsettokenizer.h"
#include "preset/xmltokens.h"

#include "fuzzsupport.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <cstdint>

using FuzzSupport::check;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    XmlSubsetTokenizer tokenizer;
    XmlTokens tokens;
    const bool accepted = tokenizer.tokenize(std::string_view(reinterpret_cast<const char *>(data), size), tokens);
    check(accepted == (tokenizer.error() == nullptr));
    check(tokenizer.errorOffset() <= size);
    if (!accepted)
        return 0;

    QXmlStreamReader reader(QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)));
    XmlTokens expected;
    check(expected.read(reader, nullptr));
    check(tokens == expected);
    return 0;
}
