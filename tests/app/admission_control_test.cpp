#include "app/connection/admission_control.h"

#include <gtest/gtest.h>

#include "app/connection/address_key.h"
#include "support/manual_clock.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

class AdmissionTest : public testing::Test {
protected:
    AdmissionControl::Decision admit(const QString& key, bool hosting = true, int connections = 0) {
        return admission.admit(nextId++, key, hosting, connections);
    }
    QString ip(int n) { return QStringLiteral("10.0.%1.%2").arg(n / 250).arg(n % 250 + 1); }

    test::ManualClock clock;
    AdmissionControl admission{clock};
    HandshakeId nextId = 1;
};

TEST_F(AdmissionTest, PerAddressBucketAllowsTenThenOnePerSecond) {
    for (int i = 0; i < 10; ++i) {
        auto d = admit("192.168.1.5");
        ASSERT_TRUE(d.admitted) << i;
        admission.finish(nextId - 1);
    }
    EXPECT_FALSE(admit("192.168.1.5").admitted);
    clock.advance(1s);
    EXPECT_TRUE(admit("192.168.1.5").admitted);
}

TEST_F(AdmissionTest, SharedBucketDropsTheThirtyFirstAddress) {
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(admit(ip(i)).admitted) << i;
        admission.finish(nextId - 1);
    }
    EXPECT_FALSE(admit(ip(30)).admitted);
}

TEST_F(AdmissionTest, AtMostTwoHandshakesPerAddress) {
    EXPECT_TRUE(admit("192.168.1.5").admitted);
    EXPECT_TRUE(admit("192.168.1.5").admitted);
    EXPECT_FALSE(admit("192.168.1.5").admitted);
    admission.finish(1);
    EXPECT_TRUE(admit("192.168.1.5").admitted);
}

TEST_F(AdmissionTest, ConnectionCeilingAndHostingSwitch) {
    EXPECT_FALSE(admit(ip(1), true, 16).admitted);
    EXPECT_TRUE(admit(ip(2), true, 15).admitted);
    EXPECT_FALSE(admit(ip(3), false, 0).admitted);
}

TEST_F(AdmissionTest, SeventhHandshakeEvictsTheOldestOnceItIsTwoSecondsOld) {
    struct Case {
        const char* name;
        std::chrono::milliseconds age;
        bool oldestAwaitsApproval;
        bool admitted;
        std::optional<HandshakeId> evicted;
    };
    const Case cases[] = {
        {"all young", 1999ms, false, false, std::nullopt},
        {"oldest is two seconds old", 2000ms, false, true, HandshakeId{1}},
        // The second oldest is then 1 ms younger than the oldest.
        {"oldest waits for approval", 2001ms, true, true, HandshakeId{2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ManualClock caseClock;
        AdmissionControl control(caseClock);
        for (HandshakeId id = 1; id <= 6; ++id) {
            ASSERT_TRUE(control.admit(id, ip(int(id)), true, 0).admitted);
            caseClock.advance(1ms);
        }
        if (c.oldestAwaitsApproval)
            control.setAwaitingApproval(1, true);
        caseClock.advance(c.age - 6ms);
        auto d = control.admit(7, ip(7), true, 0);
        EXPECT_EQ(d.admitted, c.admitted);
        EXPECT_EQ(d.evicted, c.evicted);
    }
}

TEST_F(AdmissionTest, HandshakesAllWaitingForApprovalAreNeverEvicted) {
    for (HandshakeId id = 1; id <= 6; ++id) {
        ASSERT_TRUE(admission.admit(id, ip(int(id)), true, 0).admitted);
        admission.setAwaitingApproval(id, true);
    }
    nextId = 7;
    clock.advance(60s);
    EXPECT_FALSE(admit(ip(7)).admitted);
}

TEST_F(AdmissionTest, IdleBucketsAreForgottenPastTheThreshold) {
    // Groups of 25 five seconds apart keep the shared bucket topped up.
    for (int i = 0; i <= 1024; ++i) {
        if (i > 0 && i % 25 == 0)
            clock.advance(5s);
        ASSERT_TRUE(admit(QStringLiteral("k%1").arg(i)).admitted) << i;
        admission.finish(nextId - 1);
    }
    EXPECT_EQ(admission.bucketCount(), 1025u);
    clock.advance(9s);  // only the newest group (25 buckets) is not full again yet
    admit("fresh");
    EXPECT_EQ(admission.bucketCount(), 26u);
}

TEST(AddressKey, KeysByAddressOrSlash64) {
    const std::pair<const char*, const char*> cases[] = {
        {"192.168.1.20", "192.168.1.20"},
        {"::ffff:192.168.1.20", "::ffff:192.168.1.20"},
        {"::1", "::1"},
        {"2001:db8:1:2:aaaa::1", "20010db800010002"},
        {"2001:db8:1:2:bbbb::9", "20010db800010002"},
        {"fe80::1", "fe80000000000000"},
    };
    for (const auto& [address, key] : cases) {
        EXPECT_EQ(addressKey(QHostAddress(QString::fromLatin1(address))), QString::fromLatin1(key))
            << address;
    }
}

TEST_F(AdmissionTest, PeersOfOneSlash64ShareBucketAndHandshakeCount) {
    const QString a = addressKey(QHostAddress("2001:db8:1:2::1"));
    const QString b = addressKey(QHostAddress("2001:db8:1:2::2"));
    EXPECT_TRUE(admit(a).admitted);
    EXPECT_TRUE(admit(b).admitted);
    EXPECT_FALSE(admit(addressKey(QHostAddress("2001:db8:1:2::3"))).admitted);
    EXPECT_TRUE(admit(addressKey(QHostAddress("2001:db8:1:3::1"))).admitted);
}

}  // namespace
}  // namespace qv
