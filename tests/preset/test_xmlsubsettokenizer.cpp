/*
 * Holds the XML subset tokenizer against QXmlStreamReader. Accepted documents must give the
 * expected tokens and the same ones Qt gives; refused documents must name their reason, and Qt
 * must then fail or succeed as the case says. Both sides fill an XmlTokens, which can be compared
 * directly or written out as text by dump(). The remaining tests cover error offsets, very large
 * values and deep nesting.
 */
#include "preset/xmlsubsettokenizer.h"
#include "preset/xmltokens.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <string>

namespace {

// Passes the size along instead of relying on a terminator, so a document containing a zero byte
// arrives whole. The view does not own the bytes and is valid only while the array lives.
std::string_view view(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

// What QXmlStreamReader makes of the document; an empty string when it reads it without error.
QString qtTokens(const QByteArray &document, XmlTokens &tokens)
{
    // Fills tokens as well as returning the error, so callers can compare the contents after a
    // successful read.
    QXmlStreamReader reader(document);
    QString error;
    return tokens.read(reader, &error) ? QString() : error;
}

// A readable form of the tokens, for the documents of the tests.
std::string dump(const XmlTokens &tokens)
{
    std::string out;
    for (const XmlTokens::Token &t : tokens.tokens()) {
        switch (t.type) {
        case XmlTokens::Type::StartElement:
            // Names are stored once in XmlTokens and referred to from the tokens, hence the
            // lookup. An empty element such as <c/> appears as a start and an end.
            out += "<" + tokens.name(t.name);
            for (auto a = tokens.attributesBegin(t); a != tokens.attributesEnd(t); ++a)
                out += " " + tokens.name(a->name) + "=[" + std::string(tokens.text(*a)) + "]";
            out += ">";
            break;
        case XmlTokens::Type::EndElement:
            out += "</" + tokens.name(t.name) + ">";
            break;
        case XmlTokens::Type::Characters:
            // Each text token gets its own brackets, so text split in two would read "[x][y]". The
            // expected "[xyz]" around comments and instructions thus shows that the pieces were
            // joined into one token.
            out += "[" + std::string(tokens.text(t)) + "]";
            break;
        }
    }
    return out;
}

struct AcceptedCase
{
    // Becomes part of the test's name, so it must be unique within the list and consist of
    // letters, digits and underscores.
    const char *name;
    QByteArray document;
    const char *tokens;
};

class XmlSubsetTokenizerAccepts : public testing::TestWithParam<AcceptedCase>
{
};

// Each document gives the tokens expected, and exactly those QXmlStreamReader gives.
TEST_P(XmlSubsetTokenizerAccepts, GivesTheTokensOfQXmlStreamReader)
{
    const AcceptedCase &c = GetParam();
    XmlSubsetTokenizer tokenizer;
    XmlTokens tokens;
    // Stops here on a refusal, since the tokens of a failed run are not worth comparing. The
    // message gives the reason and offset.
    ASSERT_TRUE(tokenizer.tokenize(view(c.document), tokens))
        << tokenizer.error() << " at " << tokenizer.errorOffset();
    EXPECT_EQ(tokenizer.error(), nullptr);
    EXPECT_EQ(dump(tokens), c.tokens);
    XmlTokens qt;
    // Confirms that Qt reads the document at all before the two token lists are compared. The list
    // written by hand and Qt's list together keep a mistake in one from going unnoticed.
    ASSERT_EQ(qtTokens(c.document, qt), QString());
    EXPECT_TRUE(tokens == qt) << dump(qt);
}

// Some cases rest on XML's normalisation rules. In text, "\r\n" and a lone "\r" each become one
// line feed; in an attribute value, a tab or line end becomes a space, with "\r\n" giving a single
// one. Characters written as references escape this, so &#13; stays a carriage return in both
// places.
INSTANTIATE_TEST_SUITE_P(
    PresetXml, XmlSubsetTokenizerAccepts,
    testing::ValuesIn(std::vector<AcceptedCase> {
        {"Plain", "<a><b>1</b><c/></a>", "<a><b>[1]</b><c></c></a>"},
        {"DeclarationBomAndStandalone",
         "\xef\xbb\xbf<?xml version='1.0' encoding = \"utf-8\" standalone=\"no\" ?>\n<a/>\n", "<a></a>"},
        {"DeclarationVersionOnly", "<?xml version=\"1.0\"?><a/>", "<a></a>"},
        {"StandardEntitiesAndCharacterReferences",
         "<a>&lt;&gt;&amp;&apos;&quot; &#65;&#x42;&#x00063;&#233;&#x20AC;&#x1F600;</a>",
         "<a>[<>&'\" ABc\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80]</a>"},
        {"LineEndsBecomeLineFeeds", "<a>x\r\ny\rz\n\r\n</a>", "<a>[x\ny\nz\n\n]</a>"},
        {"ReferencedCarriageReturnStays", "<a>x&#13;&#10;y</a>", "<a>[x\r\ny]</a>"},
        {"AttributesNormalised",
         "<a  p = \"1\tx\ny\r\nz\rw\"  q='&quot;&#9;&#10;&#13;>' r=\"'\" s='\"'/>",
         "<a p=[1 x y z w] q=[\"\t\n\r>] r=['] s=[\"]></a>"},
        {"CommentsAndInstructionsLeaveNoToken",
         "<!-- before --><?style sheet?>\n<a>x<!-- - inside -->y<?pi data ?>z<?empty?></a><!--after--> \n",
         "<a>[xyz]</a>"},
        {"WhitespaceBetweenElementsIsText", "<a>\n  <b/>\n</a>", "<a>[\n  ]<b></b>[\n]</a>"},
        {"NonAsciiText", "<a>B\xc3\xbchne \xe4\xb8\xad \xf0\x9f\x8e\xb5 \xc2\xa0</a>",
         "<a>[B\xc3\xbchne \xe4\xb8\xad \xf0\x9f\x8e\xb5 \xc2\xa0]</a>"},
        {"NamesOfEveryAllowedCharacter", "<_a.B-9><x_y/></_a.B-9 >", "<_a.B-9><x_y></x_y></_a.B-9>"},
        {"ClosingBracketsAloneAreText", "<a>]] ] ]>x]]</a>", "<a>[]] ] ]>x]]]</a>"},
        {"SameNameNested", "<a><a><a/></a></a>", "<a><a><a></a></a></a>"},
    }),
    [](const testing::TestParamInfo<AcceptedCase> &info) { return std::string(info.param.name); });

struct RefusedCase
{
    const char *name;
    QByteArray document;
    // The exact text of the tokenizer's reason, so rewording a message there means changing it
    // here too.
    const char *error;
    // The document is no well-formed XML, so QXmlStreamReader fails it too; otherwise it is well-formed XML beyond
    // the subset and QXmlStreamReader reads it.
    bool malformed;
};

class XmlSubsetTokenizerRefuses : public testing::TestWithParam<RefusedCase>
{
};

TEST_P(XmlSubsetTokenizerRefuses, NamesTheReasonAndLeavesTheDocumentToQXmlStreamReader)
{
    const RefusedCase &c = GetParam();
    XmlSubsetTokenizer tokenizer;
    XmlTokens tokens;
    EXPECT_FALSE(tokenizer.tokenize(view(c.document), tokens));
    ASSERT_NE(tokenizer.error(), nullptr);
    EXPECT_STREQ(tokenizer.error(), c.error);
    // The offset may equal the size, since a document can fail at its very end. For the empty
    // document this leaves 0 as the one valid offset.
    EXPECT_LE(tokenizer.errorOffset(), std::size_t(c.document.size()));
    XmlTokens qt;
    // Works in both directions: a malformed document must fail in Qt too, and a well-formed one
    // outside the subset must be read by Qt. This is what lets a refusal be followed by a second
    // attempt with Qt's reader.
    EXPECT_EQ(qtTokens(c.document, qt).isEmpty(), !c.malformed) << qtTokens(c.document, qt).toStdString();

    // A refusal leaves nothing behind: the next document tokenizes from a clean state.
    EXPECT_TRUE(tokenizer.tokenize("<ok/>", tokens));
    // The same tokenizer and the same XmlTokens are used again, so tokens left from the refused
    // document would show up here.
    EXPECT_EQ(dump(tokens), "<ok></ok>");
}

// Shared by many cases. They are compared by content, so they need not be the same object as the
// tokenizer's message.
const char Premature[] = "Premature end of document";
const char Outside[] = "Character outside the subset";

// The zero-byte case gives its length, 3 + 1 + 4 = 8, because a QByteArray made from a plain
// literal would end at the zero and hold just "<a>". The reference with many digits is far beyond
// a 32-bit integer and must be refused, not wrapped round to a valid character. A document cut
// within a UTF-8 sequence is reported as a bad character, not as a premature end.
INSTANTIATE_TEST_SUITE_P(
    PresetXml, XmlSubsetTokenizerRefuses,
    testing::ValuesIn(std::vector<RefusedCase> {
        // Truncated anywhere.
        {"Empty", "", "No root element", true},
        {"TruncatedInAStartTag", "<a><b x=\"1\"", Premature, true},
        {"TruncatedInAnAttributeValue", "<a x=\"1", Premature, true},
        {"TruncatedInAName", "<a><bc", Premature, true},
        {"TruncatedInText", "<a>text", Premature, true},
        {"TruncatedInAReference", "<a>&am", Premature, true},
        {"TruncatedInACharacterReference", "<a>&#12", Premature, true},
        {"TruncatedInAComment", "<a><!-- x -", Premature, true},
        {"TruncatedInAnInstruction", "<a><?pi x ?", Premature, true},
        {"TruncatedInAnEndTag", "<a></a", Premature, true},
        {"UnclosedElement", "<a><b></b>", Premature, true},
        // Not well-formed.
        {"MismatchedTag", "<a><b></a></b>", "End tag does not match the start tag", true},
        {"UnknownEntity", "<a>&nbsp;</a>", "Unknown entity", true},
        {"EntityWithoutSemicolon", "<a>&amp </a>", "Malformed entity reference", true},
        {"CharacterReferenceWithoutDigits", "<a>&#;</a>", "Malformed character reference", true},
        {"CharacterReferenceOfNul", "<a>&#0;</a>", "Character reference outside the subset", true},
        {"CharacterReferenceOfASurrogate", "<a>&#xD800;</a>", "Character reference outside the subset", true},
        {"CharacterReferenceBeyondUnicode", "<a>&#x110000;</a>", "Character reference outside the subset", true},
        {"CharacterReferenceOfManyDigits", "<a>&#99999999999999999999;</a>", "Character reference outside the subset",
         true},
        {"ClosingSequenceInText", "<a>x]]>y</a>", "']]>' in text", true},
        {"DoubleHyphenInAComment", "<a><!-- x -- y --></a>", "'--' inside a comment", true},
        {"LessThanInAnAttribute", "<a x=\"<\"/>", "'<' in an attribute value", true},
        {"AttributeTwice", "<a x=\"1\" x=\"2\"/>", "Attribute given twice", true},
        {"AttributesNotApart", "<a x=\"1\"y=\"2\"/>", "Malformed start tag", true},
        {"UnquotedAttribute", "<a x=1/>", "Malformed attribute", true},
        {"TwoRootElements", "<a/><b/>", "Content after the root element", true},
        {"TextAfterTheRoot", "<a/>x", "Content after the root element", true},
        {"TextBeforeTheRoot", "x<a/>", "Text outside the root element", true},
        {"DeclarationNotAtTheStart", " <?xml version=\"1.0\"?><a/>", "Processing instruction outside the subset",
         true},
        {"NulCharacter", QByteArray("<a>\0</a>", 8), Outside, true},
        {"ControlCharacter", "<a>\x01</a>", Outside, true},
        {"InvalidUtf8", "<a>\xc3\x28</a>", Outside, true},
        {"OverlongUtf8", "<a>\xc0\xaf</a>", Outside, true},
        {"Utf8OfASurrogate", "<a>\xed\xa0\x80</a>", Outside, true},
        {"TruncatedUtf8", "<a>\xe2\x82", Outside, true},
        {"NonCharacter", "<a>\xef\xbf\xbe</a>", Outside, true},
        {"UnsupportedVersion", "<?xml version=\"1.1\"?><a/>", "XML declaration outside the subset", true},
        // Well-formed, beyond the subset.
        {"CdataSection", "<a><![CDATA[x<y]]></a>", "Markup outside the subset", false},
        {"DocumentType", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", "Markup outside the subset", false},
        {"NamespacePrefix", "<p:a xmlns:p=\"urn:x\"/>", "Markup outside the subset", false},
        {"DefaultNamespace", "<a xmlns=\"urn:x\"/>", "Markup outside the subset", false},
        {"OtherEncoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xe9</a>",
         "XML declaration outside the subset", false},
        {"NonAsciiName", "<\xc3\xa9l\xc3\xa9ment/>", "Malformed start tag", false},
        {"ByteOrderMarkInside", "<a>\xef\xbb\xbf</a>", Outside, false},
        {"ReservedInstruction", "<a><?xml-stylesheet href=\"x\"?></a>", "Processing instruction outside the subset",
         false},
        {"Delete", "<a>\x7f</a>", Outside, false},
    }),
    [](const testing::TestParamInfo<RefusedCase> &info) { return std::string(info.param.name); });

TEST(XmlSubsetTokenizer, RefusesAtTheOffsetOfTheFault)
{
    XmlSubsetTokenizer tokenizer;
    XmlTokens tokens;
    EXPECT_FALSE(tokenizer.tokenize("<a><b>x</c></a>", tokens));
    // Offsets count bytes from 0 and point to where the faulty markup begins: "<a><b>x" takes
    // seven bytes, so "</c>" starts at 7.
    EXPECT_EQ(tokenizer.errorOffset(), 7u);
    EXPECT_FALSE(tokenizer.tokenize("<a>&bogus;</a>", tokens));
    // The offset is that of the ampersand, not of the semicolon where the unknown name ends.
    EXPECT_EQ(tokenizer.errorOffset(), 3u);
}

// Nothing is bounded by a buffer of its own: a value of megabytes comes through whole, and is refused whole when
// its quote never closes.
TEST(XmlSubsetTokenizer, TakesAHugeAttributeWholeAndRefusesItTruncated)
{
    // Nine bytes repeated 1,048,576 times, about 9 MB. The entity and the two-byte character make
    // the tokenizer decode throughout instead of copying one plain run.
    const QByteArray value = QByteArray("x&amp;y\xc3\xa9").repeated(1 << 20);
    const QByteArray document = "<a big=\"" + value + "\">t</a>";
    XmlSubsetTokenizer tokenizer;
    XmlTokens tokens;
    ASSERT_TRUE(tokenizer.tokenize(view(document), tokens)) << tokenizer.error();
    // Start tag, the text "t" and the end tag; the attribute is not a token in the list but
    // belongs to the start tag.
    ASSERT_EQ(tokens.tokens().size(), 3u);
    const XmlTokens::Token &start = tokens.tokens()[0];
    // For a start tag, length is the number of its attributes.
    ASSERT_EQ(start.length, 1);
    EXPECT_EQ(tokens.text(*tokens.attributesBegin(start)), QByteArray("x&y\xc3\xa9").repeated(1 << 20).toStdString());

    // Cuts the seven bytes from the closing quote to the end and also the last two-byte character.
    // Cutting eight would split that character and give the error for a bad character instead. The
    // call fills tokens anew, so start must not be used after it.
    EXPECT_FALSE(tokenizer.tokenize(view(document.left(document.size() - 9)), tokens));
    EXPECT_STREQ(tokenizer.error(), Premature);
}

TEST(XmlSubsetTokenizer, TakesDeepNestingWithoutRecursion)
{
    // Deep enough that a parser calling itself for each level would risk running out of stack.
    const int depth = 200000;
    const QByteArray document = QByteArray("<g>").repeated(depth) + QByteArray("</g>").repeated(depth);
    XmlSubsetTokenizer tokenizer;
    XmlTokens tokens;
    ASSERT_TRUE(tokenizer.tokenize(view(document), tokens));
    // One token for each tag and none for text, as nothing stands between the tags.
    EXPECT_EQ(tokens.tokens().size(), std::size_t(2 * depth));
    // The name "g" is stored once, however many of the 400,000 tokens refer to it.
    EXPECT_EQ(tokens.nameCount(), 1);
}

} // namespace
