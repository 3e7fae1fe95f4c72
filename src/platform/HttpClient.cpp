#include "platform/HttpClient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

struct HttpClient::Impl {
    QNetworkAccessManager manager;
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}
HttpClient::~HttpClient() = default;

bool HttpClient::Post(const std::string& url, const std::string& body, const std::string& contentType,
                      HttpResponse& out, int timeoutMs)
{
    return Run(true, url, body, contentType, out, timeoutMs);
}

bool HttpClient::Get(const std::string& url, HttpResponse& out, int timeoutMs)
{
    return Run(false, url, {}, {}, out, timeoutMs);
}

bool HttpClient::Run(bool post, const std::string& url, const std::string& body, const std::string& contentType,
                     HttpResponse& out, int timeoutMs)
{
    out = HttpResponse();
    QNetworkRequest request(QUrl(QString::fromUtf8(url.c_str())));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (post)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray::fromStdString(contentType));
    QNetworkReply* reply = post ? impl_->manager.post(request, QByteArray::fromStdString(body))
                                : impl_->manager.get(request);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec();
    if (!reply->isFinished()) {
        reply->abort();
        out.error = "time-out";
        reply->deleteLater();
        return false;
    }
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll().toStdString();
    out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString().toStdString();
    if (reply->error() != QNetworkReply::NoError && out.status == 0)
        out.error = reply->errorString().toStdString();
    reply->deleteLater();
    return out.status != 0;
}
