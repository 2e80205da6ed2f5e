#pragma once
// The filter expressions datasets accept, such as "cod_pais > 0" or
// "(NOM_EXTE = '.pdf' OR NOM_EXTE = '.jpg') AND NOT RMT_EXTE IS NULL":
// comparisons (= <> != < > <= >=), IS [NOT] NULL, [NOT] LIKE with % and _, [NOT] IN (...),
// AND, OR, NOT and parentheses; operands are field names (case-insensitive, [bracketed]
// when they hold blanks), numbers, texts in single quotes ('' for a quote), TRUE, FALSE.
// A text ending in "*" compared with = or <> matches by prefix unless foNoPartialCompare.
// A comparison with Null is false.

#include "core/Variant.h"
#include "data/dataset/DBTypes.h"

#include <QString>

#include <functional>
#include <memory>

namespace kferrox {

class TFilterExpression {
public:
    // Raises EDatabaseError naming the position of the first fault.
    static std::unique_ptr<TFilterExpression> Parse(const QString &text);
    ~TFilterExpression();

    // Resolves field names to positions; raises EDatabaseError for a name that
    // `fieldIndexOf` does not know (it returns -1).
    void Bind(const std::function<int(const QString &)> &fieldIndexOf);
    bool Evaluate(const VariantArray &values, TFilterOptions options) const;
    const QString &Text() const { return FText; }

    struct Node;

private:
    TFilterExpression() = default;
    QString FText;
    std::unique_ptr<Node> FRoot;
};

} // namespace kferrox
