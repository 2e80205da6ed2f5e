/*
 * Parses a filter text into a tree of nodes and evaluates that tree against the values of one row.
 * The Parser reads one token ahead and descends from OR through AND and NOT to predicates and
 * operands, so the depth of a node reflects its precedence. Parse builds the tree, Bind then
 * writes a position into each field node, and Evaluate uses those positions to index the row, so
 * the calls have to come in that order. Evaluation leaves the tree unchanged, and one bound
 * expression can serve row after row as long as the field order stays the same.
 */
#include "data/dataset/FilterExpression.h"

#include "core/Errors.h"
#include "data/dataset/FieldValue.h"

#include <QRegularExpression>

#include <vector>

namespace kferrox {

namespace {

// End comes first and is the default of Token, so a token that was reset and not filled marks the
// end of the text.
enum class Tok { End, Name, Number, Text, LParen, RParen, Comma, Op, Keyword };

struct Token {
    Tok Kind = Tok::End;
    QString Text;  // name, literal, operator or upper-cased keyword
    Variant Value; // numbers
    // Zero-based offset of the token's first character; Fail adds one for the message.
    qsizetype Pos = 0;
};

enum class Cmp { Eq, Ne, Lt, Le, Gt, Ge };

} // namespace

// The kind decides which members count. Or, And, Compare and Like have two children; Not, IsNull
// and Truth have one; In holds the tested value first and the list after it. Field and Literal are
// the leaves, and Negate matters only to IsNull, Like and In.
struct TFilterExpression::Node {
    enum class Kind { Or, And, Not, Compare, IsNull, Like, In, Truth, Field, Literal };
    Kind NodeKind;
    Cmp Op = Cmp::Eq;
    bool Negate = false;
    std::vector<std::unique_ptr<Node>> Children;
    QString Name; // field
    // Stays -1 until Bind; a field node cannot be evaluated before that.
    int FieldIndex = -1;
    Variant Value; // literal
    qsizetype Pos = 0;

    explicit Node(Kind kind) : NodeKind(kind) {}
};

namespace {

using Node = TFilterExpression::Node;

// Kept in upper case because words are upper-cased before the lookup. A field with one of these
// names has to be written in brackets, as in [IN].
const QStringList kKeywords = {QStringLiteral("AND"), QStringLiteral("OR"),   QStringLiteral("NOT"),
                               QStringLiteral("IS"),  QStringLiteral("NULL"), QStringLiteral("LIKE"),
                               QStringLiteral("IN"),  QStringLiteral("TRUE"), QStringLiteral("FALSE")};

// Recursive descent with a single token of lookahead. Each parsing method starts with FTok on the
// first token of its construct and leaves it on the first token after it; a method that breaks
// this makes its caller misread the rest.
class Parser {
public:
    explicit Parser(const QString &text) : FText(text) { Advance(); }

    std::unique_ptr<Node> ParseAll()
    {
        auto root = ParseOr();
        // The grammar stops at the first token it cannot use, so anything left is an error: in "a
        // = 1 b" the tree ends at 1 and b is reported.
        if (FTok.Kind != Tok::End)
            Fail(QStringLiteral("sobra «%1»").arg(FTok.Text), FTok.Pos);
        return root;
    }

private:
    [[noreturn]] void Fail(const QString &what, qsizetype pos) const
    {
        throw EDatabaseError(QStringLiteral("Expresión de filtro no válida «%1»: %2 en la posición %3")
                                 .arg(FText, what)
                                 .arg(pos + 1));
    }

    // Replaces FTok with the next token and moves FPos past it. The old token is lost, so a caller
    // that still needs it must copy it first.
    void Advance()
    {
        const qsizetype n = FText.size();
        while (FPos < n && FText.at(FPos).isSpace())
            ++FPos;
        FTok = Token();
        FTok.Pos = FPos;
        if (FPos >= n)
            return;
        const QChar c = FText.at(FPos);
        if (c == u'(' || c == u')' || c == u',') {
            FTok.Kind = c == u'(' ? Tok::LParen : (c == u')' ? Tok::RParen : Tok::Comma);
            FTok.Text = c;
            ++FPos;
            return;
        }
        if (c == u'\'') {
            QString text;
            ++FPos;
            while (true) {
                if (FPos >= n)
                    Fail(QStringLiteral("falta la comilla que cierra el texto"), FTok.Pos);
                if (FText.at(FPos) == u'\'') {
                    // A doubled quote stands for one quote and does not end the text: 'it''s'
                    // gives it's.
                    if (FPos + 1 < n && FText.at(FPos + 1) == u'\'') {
                        text += u'\'';
                        FPos += 2;
                        continue;
                    }
                    ++FPos;
                    break;
                }
                text += FText.at(FPos++);
            }
            FTok.Kind = Tok::Text;
            FTok.Text = text;
            return;
        }
        // Bracketed names skip the keyword lookup and may hold any character except the closing
        // bracket. Blanks just inside the brackets are dropped.
        if (c == u'[') {
            const qsizetype end = FText.indexOf(u']', FPos + 1);
            if (end < 0)
                Fail(QStringLiteral("falta el corchete que cierra el nombre del campo"), FPos);
            FTok.Kind = Tok::Name;
            FTok.Text = FText.mid(FPos + 1, end - FPos - 1).trimmed();
            FPos = end + 1;
            return;
        }
        if (c.isDigit() || (c == u'.' && FPos + 1 < n && FText.at(FPos + 1).isDigit())) {
            // \G ties the match to FPos; without it the search could find digits further on. The
            // sign is not part of the number, since "-" is a token of its own.
            static const QRegularExpression number(QStringLiteral("\\G\\d*\\.?\\d*(?:[eE][+-]?\\d+)?"));
            const auto m = number.match(FText, FPos);
            const QString digits = m.captured(0);
            FPos += digits.size();
            FTok.Kind = Tok::Number;
            FTok.Text = digits;
            bool ok = false;
            // A whole number that fits 64 bits stays an integer, so it can be compared exactly.
            // "1.5e3" fails this conversion and becomes the double 1500, as does a longer run of
            // digits.
            const qint64 whole = digits.toLongLong(&ok);
            if (ok) {
                FTok.Value = Variant(whole);
            } else {
                const double d = digits.toDouble(&ok);
                if (!ok)
                    Fail(QStringLiteral("el número «%1» no es válido").arg(digits), FTok.Pos);
                FTok.Value = Variant(d);
            }
            return;
        }
        if (c.isLetter() || c == u'_') {
            qsizetype end = FPos;
            // Dots are part of a word, so "t.code" is one name and reaches the field lookup whole.
            while (end < n &&
                   (FText.at(end).isLetterOrNumber() || FText.at(end) == u'_' || FText.at(end) == u'.'))
                ++end;
            const QString word = FText.mid(FPos, end - FPos);
            FPos = end;
            const QString upper = word.toUpper();
            if (kKeywords.contains(upper)) {
                FTok.Kind = Tok::Keyword;
                FTok.Text = upper;
            } else {
                FTok.Kind = Tok::Name;
                FTok.Text = word;
            }
            return;
        }
        // The two-character operators come before their prefixes, because the first match wins:
        // with "<" first, "<=" would be split into "<" and "=".
        static const QStringList ops = {QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral("<="),
                                        QStringLiteral(">="), QStringLiteral("="),  QStringLiteral("<"),
                                        QStringLiteral(">"),  QStringLiteral("-")};
        for (const QString &op : ops) {
            if (QStringView(FText).mid(FPos).startsWith(op)) {
                FTok.Kind = Tok::Op;
                FTok.Text = op;
                FPos += op.size();
                return;
            }
        }
        Fail(QStringLiteral("el carácter «%1» no se esperaba").arg(c), FPos);
    }

    bool IsKeyword(const char16_t *word) const
    {
        return FTok.Kind == Tok::Keyword && FTok.Text == QStringView(word);
    }

    // Builds to the left: "a OR b OR c" becomes Or(Or(a, b), c). The operands come from ParseAnd,
    // so "a OR b AND c" becomes Or(a, And(b, c)).
    std::unique_ptr<Node> ParseOr()
    {
        auto left = ParseAnd();
        while (IsKeyword(u"OR")) {
            Advance();
            auto node = std::make_unique<Node>(Node::Kind::Or);
            node->Children.push_back(std::move(left));
            node->Children.push_back(ParseAnd());
            left = std::move(node);
        }
        return left;
    }

    std::unique_ptr<Node> ParseAnd()
    {
        auto left = ParseNot();
        while (IsKeyword(u"AND")) {
            Advance();
            auto node = std::make_unique<Node>(Node::Kind::And);
            node->Children.push_back(std::move(left));
            node->Children.push_back(ParseNot());
            left = std::move(node);
        }
        return left;
    }

    // NOT takes the whole predicate after it, so "NOT a = 1" negates the comparison and not the
    // field. The recursion allows repeated NOTs.
    std::unique_ptr<Node> ParseNot()
    {
        if (IsKeyword(u"NOT")) {
            Advance();
            auto node = std::make_unique<Node>(Node::Kind::Not);
            node->Children.push_back(ParseNot());
            return node;
        }
        return ParsePredicate();
    }

    std::unique_ptr<Node> ParsePredicate()
    {
        // A parenthesis here opens a condition, never an operand, so "(a) = 1" ends at the closing
        // parenthesis and the "=" is reported as left over.
        if (FTok.Kind == Tok::LParen) {
            const qsizetype open = FTok.Pos;
            Advance();
            auto inner = ParseOr();
            if (FTok.Kind != Tok::RParen)
                Fail(QStringLiteral("falta el paréntesis que cierra el abierto en la posición %1")
                         .arg(open + 1),
                     FTok.Pos);
            Advance();
            return inner;
        }
        const qsizetype pos = FTok.Pos;
        auto left = ParseOperand();
        // The minus shares the Op kind but is only a sign for numbers. In "a - 1" it starts no
        // comparison, and ParseAll rejects it as left over.
        if (FTok.Kind == Tok::Op && FTok.Text != u"-") {
            auto node = std::make_unique<Node>(Node::Kind::Compare);
            node->Pos = pos;
            node->Op = OpOf(FTok.Text);
            Advance();
            node->Children.push_back(std::move(left));
            node->Children.push_back(ParseOperand());
            return node;
        }
        if (IsKeyword(u"IS")) {
            Advance();
            auto node = std::make_unique<Node>(Node::Kind::IsNull);
            if (IsKeyword(u"NOT")) {
                node->Negate = true;
                Advance();
            }
            if (!IsKeyword(u"NULL"))
                Fail(QStringLiteral("se esperaba NULL después de IS"), FTok.Pos);
            Advance();
            node->Children.push_back(std::move(left));
            return node;
        }
        // This NOT follows the operand, as in "a NOT IN (1)", and is stored in the node itself;
        // ParseNot has already taken any NOT in front.
        bool negate = false;
        if (IsKeyword(u"NOT")) {
            negate = true;
            Advance();
            if (!IsKeyword(u"LIKE") && !IsKeyword(u"IN"))
                Fail(QStringLiteral("se esperaba LIKE o IN después de NOT"), FTok.Pos);
        }
        if (IsKeyword(u"LIKE")) {
            Advance();
            auto node = std::make_unique<Node>(Node::Kind::Like);
            node->Negate = negate;
            node->Children.push_back(std::move(left));
            node->Children.push_back(ParseOperand());
            return node;
        }
        if (IsKeyword(u"IN")) {
            Advance();
            auto node = std::make_unique<Node>(Node::Kind::In);
            node->Negate = negate;
            node->Children.push_back(std::move(left));
            if (FTok.Kind != Tok::LParen)
                Fail(QStringLiteral("se esperaba «(» después de IN"), FTok.Pos);
            // The first Advance skips the opening parenthesis and the later ones skip the commas.
            // At least one operand is required: "IN ()" fails in ParseOperand on the closing
            // parenthesis.
            do {
                Advance();
                node->Children.push_back(ParseOperand());
            } while (FTok.Kind == Tok::Comma);
            if (FTok.Kind != Tok::RParen)
                Fail(QStringLiteral("falta el paréntesis que cierra la lista de IN"), FTok.Pos);
            Advance();
            return node;
        }
        // An operand with no operator after it becomes a truth test, so a boolean field can stand
        // alone as in "active AND a > 1".
        auto node = std::make_unique<Node>(Node::Kind::Truth);
        node->Children.push_back(std::move(left));
        return node;
    }

    std::unique_ptr<Node> ParseOperand()
    {
        // Copied, because Advance overwrites FTok while the name, literal or error text is still
        // needed.
        const Token tok = FTok;
        if (tok.Kind == Tok::Name) {
            Advance();
            auto node = std::make_unique<Node>(Node::Kind::Field);
            node->Name = tok.Text;
            node->Pos = tok.Pos;
            return node;
        }
        auto literal = std::make_unique<Node>(Node::Kind::Literal);
        literal->Pos = tok.Pos;
        if (tok.Kind == Tok::Number) {
            literal->Value = tok.Value;
        } else if (tok.Kind == Tok::Op && tok.Text == u"-") {
            Advance();
            if (FTok.Kind != Tok::Number)
                Fail(QStringLiteral("se esperaba un número después de «-»"), FTok.Pos);
            // FTok is now the number after the sign, and the shared Advance below consumes it.
            // Integers are negated as integers, so -5 keeps its exact form.
            literal->Value =
                FTok.Value.IsOrdinal() ? Variant(-FTok.Value.ToInt64()) : Variant(-FTok.Value.ToDouble());
        } else if (tok.Kind == Tok::Text) {
            literal->Value = Variant(tok.Text);
        } else if (tok.Kind == Tok::Keyword && (tok.Text == u"TRUE" || tok.Text == u"FALSE")) {
            literal->Value = Variant(tok.Text == u"TRUE");
        } else if (tok.Kind == Tok::Keyword && tok.Text == u"NULL") {
            literal->Value = Variant::Null();
        } else if (tok.Kind == Tok::End) {
            Fail(QStringLiteral("la expresión termina donde se esperaba un campo o un valor"), tok.Pos);
        } else {
            Fail(QStringLiteral("se esperaba un campo o un valor en lugar de «%1»").arg(tok.Text), tok.Pos);
        }
        Advance();
        return literal;
    }

    static Cmp OpOf(const QString &op)
    {
        if (op == u"=")
            return Cmp::Eq;
        if (op == u"<>" || op == u"!=")
            return Cmp::Ne;
        if (op == u"<")
            return Cmp::Lt;
        if (op == u"<=")
            return Cmp::Le;
        if (op == u">")
            return Cmp::Gt;
        // Only ">=" is left at this point, as the caller has already ruled out "-".
        return Cmp::Ge;
    }

    QString FText;
    qsizetype FPos = 0;
    Token FTok;
};

// Returns a reference into the row or the node, so the result must not outlive either of them. It
// expects a Field or Literal node.
const Variant &OperandValue(const Node &node, const VariantArray &values)
{
    return node.NodeKind == Node::Kind::Field ? values.at(node.FieldIndex) : node.Value;
}

// Translates the pattern character by character and escapes everything but the wildcards: "v1.%"
// becomes \Av1\..*\z. There is no way to escape % or _ themselves.
bool LikeMatch(const QString &text, const QString &pattern, bool caseInsensitive)
{
    QString rx = QStringLiteral("\\A");
    for (const QChar c : pattern) {
        if (c == u'%')
            rx += QStringLiteral(".*");
        else if (c == u'_')
            rx += u'.';
        else
            rx += QRegularExpression::escape(QString(c));
    }
    // \A and \z make the pattern cover the whole text; "$" would also accept a line break at the
    // end. Dots match line breaks too, so % can span several lines.
    rx += QStringLiteral("\\z");
    QRegularExpression re(rx, QRegularExpression::DotMatchesEverythingOption |
                                  (caseInsensitive ? QRegularExpression::CaseInsensitiveOption
                                                   : QRegularExpression::NoPatternOption));
    return re.match(text).hasMatch();
}

bool Compare(const Node &node, const VariantArray &values, TFilterOptions options)
{
    const Node &leftNode = *node.Children[0];
    const Node &rightNode = *node.Children[1];
    const Variant &left = OperandValue(leftNode, values);
    const Variant &right = OperandValue(rightNode, values);
    // Covers <> as well: a Null field is neither equal to 1 nor different from it.
    if (left.IsEmptyOrNull() || right.IsEmptyOrNull())
        return false;
    const bool ci = options & foCaseInsensitive;
    // Prefix matching needs a literal on the right; a field whose value ends in "*" is compared
    // whole. 'ab*' tests for the prefix ab, and a lone '*' leaves an empty prefix, which every
    // non-null value matches.
    if ((node.Op == Cmp::Eq || node.Op == Cmp::Ne) && !(options & foNoPartialCompare) &&
        rightNode.NodeKind == Node::Kind::Literal && right.kind() == Variant::Kind::String &&
        right.ToString().endsWith(u'*')) {
        const QString prefix = right.ToString().chopped(1);
        const bool match = left.ToString().startsWith(prefix, ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return node.Op == Cmp::Eq ? match : !match;
    }
    const int c = CompareValues(left, right, ci);
    switch (node.Op) {
    case Cmp::Eq:
        return c == 0;
    case Cmp::Ne:
        return c != 0;
    case Cmp::Lt:
        return c < 0;
    case Cmp::Le:
        return c <= 0;
    case Cmp::Gt:
        return c > 0;
    case Cmp::Ge:
        return c >= 0;
    }
    return false;
}

// The logic has two values and no unknown. With a Null, "a = 1" is false and so "NOT a = 1" is
// true, whereas "a NOT LIKE 'x%'" and "a NOT IN (1)" return false before Negate is applied.
bool Eval(const Node &node, const VariantArray &values, TFilterOptions options)
{
    switch (node.NodeKind) {
    case Node::Kind::Or:
        return Eval(*node.Children[0], values, options) || Eval(*node.Children[1], values, options);
    case Node::Kind::And:
        return Eval(*node.Children[0], values, options) && Eval(*node.Children[1], values, options);
    case Node::Kind::Not:
        return !Eval(*node.Children[0], values, options);
    case Node::Kind::Compare:
        return Compare(node, values, options);
    case Node::Kind::IsNull:
        return OperandValue(*node.Children[0], values).IsEmptyOrNull() != node.Negate;
    case Node::Kind::Like: {
        const Variant &text = OperandValue(*node.Children[0], values);
        const Variant &pattern = OperandValue(*node.Children[1], values);
        if (text.IsEmptyOrNull() || pattern.IsEmptyOrNull())
            return false;
        return LikeMatch(text.ToString(), pattern.ToString(), options & foCaseInsensitive) != node.Negate;
    }
    case Node::Kind::In: {
        const Variant &value = OperandValue(*node.Children[0], values);
        if (value.IsEmptyOrNull())
            return false;
        bool found = false;
        // Starts at 1 because child 0 is the tested value. A Null in the list equals no value
        // reaching this loop, so it never makes a match.
        for (size_t i = 1; i < node.Children.size() && !found; ++i)
            found = SameValue(value, OperandValue(*node.Children[i], values), options & foCaseInsensitive);
        return found != node.Negate;
    }
    case Node::Kind::Truth: {
        const Variant &value = OperandValue(*node.Children[0], values);
        if (value.IsEmptyOrNull())
            return false;
        try {
            return value.ToBool();
        } catch (const EConvertError &) {
            // A value that cannot be read as a boolean counts as false, so one odd row does not
            // stop the filtering.
            return false;
        }
    }
    // The parser places operands only beneath predicates, so these kinds are not evaluated as
    // conditions.
    case Node::Kind::Field:
    case Node::Kind::Literal:
        break;
    }
    return false;
}

// Visits the whole tree, so a field inside an IN list or on the right of an operator is resolved
// too. Binding again overwrites the earlier positions.
void BindNode(Node &node, const std::function<int(const QString &)> &fieldIndexOf, const QString &text)
{
    if (node.NodeKind == Node::Kind::Field) {
        node.FieldIndex = fieldIndexOf(node.Name);
        if (node.FieldIndex < 0)
            throw EDatabaseError(QStringLiteral("Expresión de filtro no válida «%1»: el campo '%2' no existe")
                                     .arg(text, node.Name));
    }
    for (auto &child : node.Children)
        BindNode(*child, fieldIndexOf, text);
}

} // namespace

std::unique_ptr<TFilterExpression> TFilterExpression::Parse(const QString &text)
{
    // Uses new because the constructor is private and std::make_unique could not reach it.
    std::unique_ptr<TFilterExpression> expr(new TFilterExpression);
    expr->FText = text;
    Parser parser(text);
    expr->FRoot = parser.ParseAll();
    return expr;
}

// Defined here, where Node is complete, because unique_ptr needs the full type to delete the tree.
TFilterExpression::~TFilterExpression() = default;

void TFilterExpression::Bind(const std::function<int(const QString &)> &fieldIndexOf)
{
    BindNode(*FRoot, fieldIndexOf, FText);
}

bool TFilterExpression::Evaluate(const VariantArray &values, TFilterOptions options) const
{
    return Eval(*FRoot, values, options);
}

} // namespace kferrox
