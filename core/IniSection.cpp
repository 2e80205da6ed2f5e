#include "core/IniSection.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>

namespace kferrox {

namespace {

QString DecodeSettingsText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

} // namespace

QHash<QString, QString> ReadIniSection(const QString &file, const QString &section)
{
    QHash<QString, QString> values;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return values;
    bool inSection = false;
    const QStringList lines = DecodeSettingsText(in.readAll()).split(u'\n');
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            inSection = line.mid(1, line.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inSection && equals > 0) {
            const QString key = line.left(equals).trimmed().toUpper();
            if (!values.contains(key))
                values.insert(key, line.mid(equals + 1).trimmed());
        }
    }
    return values;
}

} // namespace kferrox
