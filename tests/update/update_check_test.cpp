#include <gtest/gtest.h>

#include <functional>

#include "app/update/update_check.h"
#include "support/await_task.h"
#include "update_server.h"

namespace qv {
namespace {

using test::Manifest;
using test::UpdateServer;

const QByteArray kPackage("a package's bytes, standing in for a .deb");

// The DER value with one more byte inside the SEQUENCE, after the two integers.
Bytes withTrailingByte(Bytes der) {
    der[1] = static_cast<std::uint8_t>(der[1] + 1);
    der.push_back(0);
    return der;
}

// The same SEQUENCE with its length in the two-byte long form (0x81 n).
Bytes withLongFormLength(const Bytes& der) {
    Bytes out{0x30, 0x81, der[1]};
    out.insert(out.end(), der.begin() + 2, der.end());
    return out;
}

class UpdateCheck : public testing::Test {
protected:
    std::optional<UpdateOffer> check(const QString& running) {
        return test::await(checkForUpdate(server.source(), running), std::chrono::seconds(15))
            .offer;
    }

    UpdateServer server;
};

struct Case {
    const char* name;
    const char* running;
    std::function<void(Manifest&, UpdateServer&)> change;
    bool offered;
};

TEST_F(UpdateCheck, OnlyASignedWellFormedNewerBuildIsOffered) {
    const auto upper = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    const Case cases[] = {
        {"newer build", "0.1.0 (52)", [](Manifest&, UpdateServer&) {}, true},
        {"same build", "0.1.0 (52)",
         [](Manifest& m, UpdateServer& s) { m = s.publish(kPackage, 52); }, false},
        {"older build", "0.1.0 (60)", [](Manifest&, UpdateServer&) {}, false},
        {"version without a build counts as 0", "0.1.0", [](Manifest&, UpdateServer&) {}, true},
        {"first parentheses count", "0.1.0 (52) (70)", [](Manifest&, UpdateServer&) {}, true},
        {"http package", "0.1.0 (52)",
         [](Manifest& m, UpdateServer&) { m.url.replace(0, 5, "http"); }, false},
        {"ftp package", "0.1.0 (52)",
         [](Manifest& m, UpdateServer&) { m.url.replace(0, 5, "ftp"); }, false},
        {"package on another host", "0.1.0 (52)",
         [](Manifest& m, UpdateServer&) { m.url.replace(m.url.find("localhost"), 9, "127.0.0.1"); },
         false},
        {"upper-case digest", "0.1.0 (52)",
         [&](Manifest& m, UpdateServer&) { m.sha256 = upper(m.sha256); }, true},
        {"63-digit digest", "0.1.0 (52)",
         [](Manifest& m, UpdateServer& s) {
             m.sha256.pop_back();
             m.signature = UpdateServer::base64(s.sign(m.build, m.sha256));
         },
         false},
        {"digest with a final line feed, signed as it is", "0.1.0 (52)",
         [](Manifest& m, UpdateServer& s) {
             m.sha256 += "\n";
             m.signature = UpdateServer::base64(s.sign(m.build, m.sha256));
         },
         false},
        {"signature over another build", "0.1.0 (52)",
         [](Manifest& m, UpdateServer& s) {
             m.signature = UpdateServer::base64(s.sign(54, m.sha256));
         },
         false},
        {"signature by another key", "0.1.0 (52)",
         [](Manifest& m, UpdateServer& s) {
             m.signature = UpdateServer::base64(s.sign(m.build, m.sha256, "other.key"));
         },
         false},
        {"bytes after the two integers", "0.1.0 (52)",
         [](Manifest& m, UpdateServer& s) {
             m.signature = UpdateServer::base64(withTrailingByte(s.sign(m.build, m.sha256)));
         },
         false},
        {"two-byte length", "0.1.0 (52)",
         [](Manifest& m, UpdateServer& s) {
             m.signature = UpdateServer::base64(withLongFormLength(s.sign(m.build, m.sha256)));
         },
         false},
        {"signature not Base64", "0.1.0 (52)",
         [](Manifest& m, UpdateServer&) { m.signature.insert(4, " "); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Manifest m = server.publish(kPackage);
        c.change(m, server);
        server.serveManifest(m);
        const std::optional<UpdateOffer> offer = check(QString::fromLatin1(c.running));
        EXPECT_EQ(offer.has_value(), c.offered);
        if (offer && c.offered) {
            EXPECT_EQ(offer->build, m.build);
            EXPECT_EQ(offer->version.toStdString(), m.version);
            EXPECT_EQ(offer->sha256.toStdString(), server.publish(kPackage).sha256);
        }
    }
}

TEST_F(UpdateCheck, AManifestOfTheWrongShapeIsNoOffer) {
    const Manifest good = server.publish(kPackage);
    auto without = [&](const char* member) {
        nlohmann::json doc = nlohmann::json::parse(good.json());
        doc.erase(member);
        return doc.dump();
    };
    auto with = [&](const char* member, nlohmann::json value) {
        nlohmann::json doc = nlohmann::json::parse(good.json());
        doc[member] = std::move(value);
        return doc.dump();
    };
    std::string badUtf8 = good.json();
    badUtf8.replace(badUtf8.find("0.2.0"), 1, "\xC3\x28");
    const std::pair<const char*, std::string> cases[] = {
        {"no build", without("build")},
        {"no url", without("url")},
        {"no sha256", without("sha256")},
        {"no signature", without("signature")},
        {"build as text", with("build", "53")},
        {"build with a fraction", with("build", 53.0)},
        {"version as a number", with("version", 2)},
        {"an array", "[" + good.json() + "]"},
        {"not JSON", "build=53"},
        {"malformed UTF-8", badUtf8},
    };
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        server.serveManifest(body);
        EXPECT_FALSE(check(QStringLiteral("0.1.0 (52)")));
    }
    // The untouched manifest is an offer: the cases failed for their one change.
    server.serveManifest(good);
    EXPECT_TRUE(check(QStringLiteral("0.1.0 (52)")));
    server.serveManifest(without("version"));
    EXPECT_TRUE(check(QStringLiteral("0.1.0 (52)")));
}

TEST_F(UpdateCheck, NoManifestOrAnUntrustedServerIsNoOffer) {
    server.serveManifest(server.publish(kPackage));
    server.removeManifest();
    EXPECT_FALSE(check(QStringLiteral("0.1.0 (52)")));

    server.serveManifest(server.publish(kPackage));
    UpdateSource untrusted = server.source();
    untrusted.extraCertificates.clear();
    const UpdateCheckResult failed = test::await(
        checkForUpdate(untrusted, QStringLiteral("0.1.0 (52)")), std::chrono::seconds(15));
    EXPECT_FALSE(failed.offer);
    EXPECT_FALSE(failed.failure.isEmpty());
}

}  // namespace
}  // namespace qv
