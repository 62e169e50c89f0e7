#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <string>

#include "app/update/update_source.h"
#include "protocol/bytes.h"
#include "protocol/hashes.h"
#include "protocol/hex.h"
#include "support/qt_test_paths.h"

namespace qv::test {

// The published form of one update, as the signing side writes it.
struct Manifest {
    std::string version = "0.2.0 (53)";
    long long build = 53;
    std::string url;  // the package on the test server unless a case changes it
    std::string sha256;
    std::string signature;  // Base64

    std::string json() const {
        return nlohmann::json{{"version", version},
                              {"build", build},
                              {"url", url},
                              {"sha256", sha256},
                              {"signature", signature}}
            .dump();
    }
};

// An HTTPS update server on loopback with a CA, server certificate and
// signing key of its own, all made by the openssl command, which also signs:
// the updater is checked against another implementation, not against itself.
class UpdateServer {
public:
    UpdateServer() {
        if (!dir_.isValid())
            throw std::runtime_error("no temporary folder");
        QDir(dir_.path()).mkpath(QStringLiteral("www/apps/quorlaven/host"));
        openssl(
            "req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key "
            "-out ca.pem -days 2 -subj /CN=QvTestCA");
        openssl(
            "req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout server.key "
            "-out server.csr -subj /CN=localhost");
        writeFile("san.cnf", std::string("subjectAltName=DNS:localhost,IP:127.0.0.1\n"));
        openssl(
            "x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
            "-out server.pem -days 2 -extfile san.cnf");
        openssl("genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out signing.key");
        openssl("genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out other.key");

        server_.setProgram(QStringLiteral("/usr/bin/python3"));
        server_.setArguments({qv::test::qSourcePath("tests/update/https_server.py"), path("www"),
                              path("server.pem"), path("server.key")});
        server_.start();
        if (!server_.waitForReadyRead(10000))
            throw std::runtime_error("the HTTPS server did not start");
        port_ = QString::fromLatin1(server_.readLine().trimmed()).toInt();
    }

    ~UpdateServer() {
        server_.kill();
        server_.waitForFinished();
    }

    QString base() const { return QStringLiteral("https://localhost:%1").arg(port_); }

    // The update source the product would be built with, plus the test CA.
    UpdateSource source() const {
        UpdateSource source = UpdateSource::at(base(), QString());
        const Bytes spki = runOpenssl("pkey -in signing.key -pubout -outform DER");
        source.verificationKey.assign(spki.end() - 65, spki.end());
        source.extraCertificates = QSslCertificate::fromPath(path("ca.pem"));
        return source;
    }

    // A package on the server and a manifest for it, signed over its build
    // and digest with the server's signing key.
    Manifest publish(const QByteArray& package, long long build = 53) {
        writeFile("www/quorlaven-host_0.2.0_amd64.deb", package);
        Manifest m;
        m.build = build;
        m.url = base().toStdString() + "/quorlaven-host_0.2.0_amd64.deb";
        m.sha256 = toHex(sha256(asBytes(std::string_view(package.constData(), package.size()))));
        m.signature = base64(sign(build, m.sha256));
        return m;
    }

    // DER signature by the openssl command over the update message.
    Bytes sign(long long build, const std::string& sha256, const char* key = "signing.key") {
        writeFile("message", "quorlaven-host-updates\n" + std::to_string(build) + "\n" + sha256);
        return runOpenssl(std::string("dgst -sha256 -sign ") + key + " message");
    }

    void serveManifest(const std::string& text) {
        writeFile("www/apps/quorlaven/host/linux.json", text);
    }
    void serveManifest(const Manifest& m) { serveManifest(m.json()); }
    void removeManifest() { QFile::remove(path("www/apps/quorlaven/host/linux.json")); }

    static std::string base64(const Bytes& bytes) {
        return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<qsizetype>(bytes.size()))
            .toBase64()
            .toStdString();
    }

private:
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

    void writeFile(const char* name, const QByteArray& bytes) const {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            throw std::runtime_error(std::string("cannot write ") + name);
    }
    void writeFile(const char* name, const std::string& text) const {
        writeFile(name, QByteArray::fromStdString(text));
    }

    void openssl(const std::string& arguments) const { runOpenssl(arguments); }

    // Runs openssl in the fixture's folder; its standard output.
    Bytes runOpenssl(const std::string& arguments) const {
        QProcess process;
        process.setWorkingDirectory(dir_.path());
        process.start(QStringLiteral("openssl"),
                      QProcess::splitCommand(QString::fromStdString(arguments)));
        if (!process.waitForFinished(20000) || process.exitCode() != 0)
            throw std::runtime_error("openssl " + arguments +
                                     " failed: " + process.readAllStandardError().toStdString());
        const QByteArray out = process.readAllStandardOutput();
        return Bytes(out.begin(), out.end());
    }

    QTemporaryDir dir_;
    QProcess server_;
    int port_ = 0;
};

}  // namespace qv::test
