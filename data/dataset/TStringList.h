#pragma once
// The platform's string list: lines with a whole-text view, change notification, and
// BeginUpdate/EndUpdate so that a batch of edits notifies once.

#include <QString>
#include <QStringList>

#include <functional>

namespace kferrox {

class TStringList {
public:
    TStringList() = default;
    explicit TStringList(const QStringList &lines) : FLines(lines) {}
    // Copies carry the lines only; the copy has no listener.
    TStringList(const TStringList &other) : FLines(other.FLines) {}
    TStringList &operator=(const TStringList &other);

    qsizetype Count() const { return FLines.size(); }
    const QString &Strings(qsizetype index) const { return FLines.at(index); }
    void SetStrings(qsizetype index, const QString &value);
    const QStringList &Lines() const { return FLines; }

    void Add(const QString &line);
    void AddStrings(const QStringList &lines);
    void Insert(qsizetype index, const QString &line);
    void Delete(qsizetype index);
    void Clear();
    // Replaces the lines with those of `other`, notifying once.
    void Assign(const TStringList &other);

    // Every line followed by CR LF, as the server expects SQL lines; an empty list gives "".
    QString Text() const;
    // Splits at "\r\n", "\n" or "\r"; a final line break adds no empty line.
    void SetText(const QString &text);

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    // Raised after every change, or once at the outermost EndUpdate of a changed batch.
    std::function<void()> OnChange;

    friend bool operator==(const TStringList &a, const TStringList &b) { return a.FLines == b.FLines; }

private:
    void Changed();

    QStringList FLines;
    int FUpdateCount = 0;
    bool FChangedInUpdate = false;
};

} // namespace kferrox
