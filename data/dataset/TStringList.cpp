/*
 * Holds a list of text lines and calls OnChange after edits. Each editing method ends in Changed,
 * which calls the handler at once or, between BeginUpdate and EndUpdate, only notes the change for
 * the outermost EndUpdate to report. Text and SetText convert between the lines and a single
 * string.
 */
#include "data/dataset/TStringList.h"

namespace kferrox {

// Copies the lines only; this list keeps its own OnChange handler and update count.
TStringList &TStringList::operator=(const TStringList &other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

void TStringList::SetStrings(qsizetype index, const QString &value)
{
    FLines[index] = value;
    Changed();
}

void TStringList::Add(const QString &line)
{
    FLines.append(line);
    Changed();
}

void TStringList::AddStrings(const QStringList &lines)
{
    FLines.append(lines);
    Changed();
}

void TStringList::Insert(qsizetype index, const QString &line)
{
    FLines.insert(index, line);
    Changed();
}

void TStringList::Delete(qsizetype index)
{
    FLines.removeAt(index);
    Changed();
}

void TStringList::Clear()
{
    if (FLines.isEmpty())
        return;
    FLines.clear();
    Changed();
}

void TStringList::Assign(const TStringList &other)
{
    BeginUpdate();
    FLines = other.FLines;
    Changed();
    EndUpdate();
}

QString TStringList::Text() const
{
    QString text;
    for (const QString &line : FLines) {
        text += line;
        // The last line gets a break too, which SetText does not read as an extra empty line.
        text += u"\r\n";
    }
    return text;
}

void TStringList::SetText(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        // A CR LF pair is one break: in "a\r\nb" the CR at 1 ends "a", the LF is skipped and start
        // becomes 3.
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // Keeps a last line that has no break; after a final break start equals n and nothing is
    // added.
    if (start < n)
        lines.append(text.mid(start));
    BeginUpdate();
    FLines = lines;
    Changed();
    EndUpdate();
}

void TStringList::BeginUpdate()
{
    ++FUpdateCount;
}

void TStringList::EndUpdate()
{
    if (FUpdateCount == 0)
        return;
    if (--FUpdateCount == 0 && FChangedInUpdate) {
        // Cleared before the call, so an update pair inside the handler does not report this
        // change again.
        FChangedInUpdate = false;
        if (OnChange)
            OnChange();
    }
}

void TStringList::Changed()
{
    if (FUpdateCount > 0) {
        FChangedInUpdate = true;
        return;
    }
    if (OnChange)
        OnChange();
}

} // namespace kferrox
