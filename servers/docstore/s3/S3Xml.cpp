#include "servers/docstore/s3/S3Xml.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using namespace Qt::StringLiterals;

namespace kferrox::s3 {

namespace {

QString Unquoted(QString tag)
{
    if (tag.size() >= 2 && tag.startsWith(u'"') && tag.endsWith(u'"'))
        tag = tag.mid(1, tag.size() - 2);
    return tag;
}

S3Object ReadContents(QXmlStreamReader &xml)
{
    S3Object object;
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == "Key"_L1)
            object.Key = xml.readElementText();
        else if (name == "Size"_L1)
            object.Size = xml.readElementText().toLongLong();
        else if (name == "LastModified"_L1)
            object.LastModified = QDateTime::fromString(xml.readElementText(), Qt::ISODateWithMs).toUTC();
        else if (name == "ETag"_L1)
            object.ETag = Unquoted(xml.readElementText());
        else
            xml.skipCurrentElement();
    }
    return object;
}

} // namespace

S3ErrorBody ParseError(const QByteArray &body)
{
    S3ErrorBody error;
    QXmlStreamReader xml(body);
    if (!xml.readNextStartElement() || xml.name() != "Error"_L1)
        return error;
    while (xml.readNextStartElement()) {
        if (xml.name() == "Code"_L1)
            error.Code = xml.readElementText().trimmed();
        else if (xml.name() == "Message"_L1)
            error.Message = xml.readElementText().trimmed();
        else
            xml.skipCurrentElement();
    }
    return error;
}

S3ListPage ParseListPage(const QByteArray &body)
{
    S3ListPage page;
    QXmlStreamReader xml(body);
    if (!xml.readNextStartElement() || xml.name() != "ListBucketResult"_L1)
        throw ES3Error("El almacén de objetos respondió a un listado con algo que no es un listado.", 200,
                       {});
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == "Contents"_L1)
            page.Objects.append(ReadContents(xml));
        else if (name == "IsTruncated"_L1)
            page.Truncated = xml.readElementText().trimmed() == "true"_L1;
        else if (name == "NextContinuationToken"_L1)
            page.NextToken = xml.readElementText();
        else
            xml.skipCurrentElement();
    }
    if (xml.hasError())
        throw ES3Error(QString(u"El listado del almacén de objetos no se pudo leer: "_s + xml.errorString())
                           .toStdString(),
                       200, {});
    return page;
}

S3UploadsPage ParseUploadsPage(const QByteArray &body)
{
    S3UploadsPage page;
    QXmlStreamReader xml(body);
    if (!xml.readNextStartElement() || xml.name() != "ListMultipartUploadsResult"_L1)
        throw ES3Error("El almacén de objetos respondió a un listado de subidas con algo que no lo es.", 200,
                       {});
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == "Upload"_L1) {
            QPair<QString, QString> upload;
            while (xml.readNextStartElement()) {
                if (xml.name() == "Key"_L1)
                    upload.first = xml.readElementText();
                else if (xml.name() == "UploadId"_L1)
                    upload.second = xml.readElementText().trimmed();
                else
                    xml.skipCurrentElement();
            }
            page.Uploads.append(upload);
        } else if (name == "IsTruncated"_L1) {
            page.Truncated = xml.readElementText().trimmed() == "true"_L1;
        } else if (name == "NextKeyMarker"_L1) {
            page.NextKeyMarker = xml.readElementText();
        } else if (name == "NextUploadIdMarker"_L1) {
            page.NextUploadIdMarker = xml.readElementText().trimmed();
        } else {
            xml.skipCurrentElement();
        }
    }
    if (xml.hasError())
        throw ES3Error(
            QString(u"El listado de subidas del almacén de objetos no se pudo leer: "_s + xml.errorString())
                .toStdString(),
            200, {});
    return page;
}

QString ParseUploadId(const QByteArray &body)
{
    QXmlStreamReader xml(body);
    if (!xml.readNextStartElement() || xml.name() != "InitiateMultipartUploadResult"_L1)
        return {};
    while (xml.readNextStartElement()) {
        if (xml.name() == "UploadId"_L1)
            return xml.readElementText().trimmed();
        xml.skipCurrentElement();
    }
    return {};
}

QByteArray CompleteUploadBody(const QList<QByteArray> &etags)
{
    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.writeStartDocument();
    xml.writeStartElement(u"CompleteMultipartUpload"_s);
    for (qsizetype i = 0; i < etags.size(); ++i) {
        xml.writeStartElement(u"Part"_s);
        xml.writeTextElement(u"PartNumber"_s, QString::number(i + 1));
        xml.writeTextElement(u"ETag"_s, u'"' + QString::fromLatin1(etags.at(i)) + u'"');
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return body;
}

} // namespace kferrox::s3
