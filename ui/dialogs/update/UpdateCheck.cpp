/*
 * Fetches, stores and reads the update description. FetchToFile downloads the address inside a
 * local event loop with a single-shot timer and size checks, and writes to disk only a complete
 * 200 reply within the cap. ReadUpdateInfo then reads four keys from that file's [version]
 * section. CompareVersions ranks two versions through the same VersionParts parser that
 * ReadUpdateInfo used to check the version.
 */
#include "ui/dialogs/update/UpdateCheck.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStringList>
#include <QTimer>

#include "platform/AppSettings.h"
#include "platform/IniFile.h"

namespace kx::ui {
namespace {

constexpr const char* kDefaultAddress = "https://kestrix.org/ziviza/kestrix_pu.txt";
// Stands for a missing key: no description holds it.
constexpr const char* kMissing = "\x01missing";

// Splits on dots, and every part must parse as a non-negative int: "1.63" gives [1, 63], while
// "1..2", "1.a" or "-1" gives nothing. toInt accepts a leading '+', so "+1" is turned away
// separately.
std::optional<QList<int>> VersionParts(const QString& version) {
    if (version.isEmpty())
        return std::nullopt;
    QList<int> parts;
    for (const QString& part : version.split(QLatin1Char('.'))) {
        bool ok = false;
        const int number = part.toInt(&ok);
        if (!ok || number < 0 || part.startsWith(QLatin1Char('+')))
            return std::nullopt;
        parts << number;
    }
    return parts;
}

bool IsWebAddress(const QString& link) {
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// The body of a finished reply, or nothing when it is no good answer.
std::optional<QByteArray> GoodBody(QNetworkReply& reply, qint64 maxBytes) {
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Any status other than 200, 204 or 206 included, counts as failure even when Qt reports no
    // error.
    if (reply.error() != QNetworkReply::NoError || status != 200)
        return std::nullopt;
    QByteArray body = reply.readAll();
    // readyRead only checks the bytes buffered so far, so the cap is checked again on the whole
    // body.
    if (body.size() > maxBytes)
        return std::nullopt;
    return body;
}

bool WriteAtomically(const QString& fileName, const QByteArray& body) {
    QSaveFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(body) == body.size() && file.commit();
}

} // namespace

QUrl UpdateAddress() {
    const QString configured = qEnvironmentVariable("KESTRIX_UPDATE_URL").trimmed();
    return QUrl(configured.isEmpty() ? QString::fromLatin1(kDefaultAddress) : configured);
}

QString UpdateFileName() {
    const QFileInfo settings(QString::fromStdString(kx::SettingsFileName()));
    return settings.absolutePath() + QStringLiteral("/update.ini");
}

bool FetchToFile(const QUrl& address, const QString& fileName, const TFetchLimits& limits) {
    QNetworkAccessManager network;
    QNetworkRequest request(address);
    // AlwaysNetwork bypasses any cache, so each check asks the server.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = network.get(request);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // An abort makes the reply finish with an error. That ends the loop and fails GoodBody, so the
    // time-out, the cap and quitting all end the same way.
    QObject::connect(&timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    // A body over the cap is refused as soon as it shows, whatever the server announced.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, &limits] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > limits.MaxBytes)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, &limits] {
        if (reply->bytesAvailable() > limits.MaxBytes)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Quitting the application during a fetch aborts the reply instead of leaving the nested loop
    // waiting.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, reply, &QNetworkReply::abort);
    timer.start(limits.TimeoutMs);
    // quit() called before exec() has no effect, so the loop is entered only while the reply is
    // still running; otherwise it could block.
    if (!reply->isFinished())
        loop.exec();
    const std::optional<QByteArray> body = GoodBody(*reply, limits.MaxBytes);
    delete reply;
    return body && WriteAtomically(fileName, *body);
}

std::optional<TUpdateInfo> ReadUpdateInfo(const QString& fileName) {
    const kx::TIniFile file(fileName.toStdString());
    auto read = [&file](const char* key) {
        // kMissing as the default lets an absent key be told apart from an empty value, which is
        // allowed.
        return QString::fromStdString(file.ReadString("version", key, kMissing));
    };
    const TUpdateInfo info{read("new"), read("date"), read("links1"), read("size")};
    for (const QString* value : {&info.Version, &info.Date, &info.Link, &info.Size})
        if (*value == QLatin1String(kMissing))
            return std::nullopt;
    // Date and Size are only checked for presence and may be empty.
    if (!VersionParts(info.Version) || !IsWebAddress(info.Link))
        return std::nullopt;
    return info;
}

std::optional<int> CompareVersions(const QString& a, const QString& b) {
    const auto left = VersionParts(a);
    const auto right = VersionParts(b);
    if (!left || !right)
        return std::nullopt;
    // The shorter version is padded with zeros, so "2.0" equals "2" and "1.63" is below "1.63.1".
    // Parts compare as numbers, so "1.9" is below "1.10".
    for (qsizetype i = 0; i < qMax(left->size(), right->size()); ++i) {
        const int l = i < left->size() ? left->at(i) : 0;
        const int r = i < right->size() ? right->at(i) : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

} // namespace kx::ui
