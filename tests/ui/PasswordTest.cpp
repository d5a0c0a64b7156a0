// The start-up password window: no key, no window; the right password or the
// override lets the program go on; a wrong password, "退出" or the close box
// ends it. The key is only read.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>

#include "UiTestSupport.h"
#include "ui/dialogs/password/PasswordKey.h"
#include "ui/dialogs/password/PasswordWindow.h"

namespace kx {
namespace {

constexpr const char* kSection = "[Software\\Microsoft\\Windows\\CurrentVersion\\Raved_ArO]\n";

// The stored form, computed here independently of the window's code.
QByteArray Scrambled(const QByteArray& password) {
    // Each byte is XORed with 76, so applying the function twice gives back the input.
    QByteArray out = password;
    for (char& c : out)
        c = char(c ^ 76);
    return out;
}

class PasswordTest : public ::testing::Test {
protected:
    // Each test gets its own ini path through the environment, set before any test body runs the
    // check.
    PasswordTest() : iniFile_(QString::fromStdString(places.File("machine.ini"))) {
        qputenv("KESTRIX_MACHINE_INI", iniFile_.toUtf8());
    }
    // Removed so that code run after this fixture does not read its file.
    ~PasswordTest() override { qunsetenv("KESTRIX_MACHINE_INI"); }

    void WriteIni(const QByteArray& content) {
        QFile file(iniFile_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray IniBytes() {
        QFile file(iniFile_);
        // A missing or unreadable file reads as empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Runs the start-up check; `answer` acts on the window when it shows.
    bool RunCheck(std::function<void(QDialog&)> answer) {
        // Reset because one test can call RunCheck several times.
        windowShown = false;
        // Queued before the blocking check. If no modal dialog is open when it fires, the check
        // showed no window and `windowShown` stays false.
        QTimer::singleShot(0, [&] {
            auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (window == nullptr)
                return;
            windowShown = true;
            answer(*window);
        });
        const bool passed = ui::PasswordCheckPassed(nullptr, prompts);
        // When no window showed, the timer may still be pending; running events here lets it fire
        // now, while the `answer` it captures by reference still exists.
        test::RunEventsFor(20); // the answer's timer has run either way
        return passed;
    }
    static std::function<void(QDialog&)> Type(const QString& password) {
        return [password](QDialog& window) {
            QTest::keyClicks(window.findChild<QLineEdit*>(QStringLiteral("passwordEdit")),
                             password);
            window.findChild<QAbstractButton*>(QStringLiteral("passwordOkButton"))->click();
        };
    }

    test::PrivatePlaces places;
    test::FakePrompts prompts;
    bool windowShown = false;

private:
    QString iniFile_;
};

TEST_F(PasswordTest, NoKeyNoWindow) {
    EXPECT_TRUE(RunCheck(Type(QStringLiteral("x"))));
    EXPECT_FALSE(windowShown);
    // A "ps" key outside the checked section does not count as a stored password.
    WriteIni("[Other]\nps=abc\n");
    EXPECT_TRUE(RunCheck(Type(QStringLiteral("x"))));
    EXPECT_FALSE(windowShown);
}

TEST_F(PasswordTest, TypedPasswordsAgainstStoredValues) {
    struct Case {
        const char* name;
        QByteArray value; // the "ps" line's value; empty: no "ps" at all
        const char* typed;
        bool passes;
    };
    const QByteArray secret = Scrambled("secret");
    // "F" scrambles to a line break and "n" to a double quote: only the hex form carries them.
    const QByteArray awkward = "hex:" + Scrambled("F\"n\x4c"
                                                  "ab")
                                            .toHex();
    for (const Case& c :
         {Case{"right", secret, "secret", true}, Case{"other case", secret, "Secret", false},
          Case{"override", secret, "qmwqmw", true}, Case{"empty typed", secret, "", false},
          Case{"hex form", awkward,
               "F\"n\x4c"
               "ab",
               true},
          Case{"hex form, wrong", awkward, "F\"nab", false},
          Case{"broken hex", "hex:4g", "", false},
          Case{"broken hex, override", "hex:4g", "qmwqmw", true},
          Case{"no value, empty typed", "", "", true}, Case{"no value, typed", "", "x", false},
          Case{"no value, override", "", "qmwqmw", true}}) {
        // The decoy "ps=zz" under [Other] must be ignored. The real key is written as "PS" ending
        // in "\r\n", so a match in another case and a trailing carriage return are both exercised.
        // An empty value leaves the line out altogether.
        const QByteArray content = QByteArray("[Other]\nps=zz\n") + kSection +
                                   (c.value.isEmpty() ? "" : "PS=" + c.value + "\r\n");
        WriteIni(content);
        // Cleared so that each case sees only its own error message.
        prompts.messages.clear();
        EXPECT_EQ(RunCheck(Type(QString::fromUtf8(c.typed))), c.passes) << c.name;
        // In every case the section exists, so the window must show, even when the key has no
        // value.
        EXPECT_TRUE(windowShown) << c.name;
        if (c.passes) {
            EXPECT_TRUE(prompts.messages.empty()) << c.name;
        } else {
            ASSERT_EQ(prompts.messages.size(), 1u) << c.name;
            EXPECT_EQ(prompts.messages[0].Text,
                      QStringLiteral("输入的密码错误,请和本机管理人员联系！"));
            EXPECT_EQ(prompts.messages[0].Caption, QStringLiteral("错误"));
            EXPECT_EQ(prompts.messages[0].Icon, ui::TPromptIcon::Critical);
        }
        // A byte-for-byte compare shows the check wrote nothing back, not even a reformatted line.
        EXPECT_EQ(IniBytes(), content) << "the key is only read";
    }
}

TEST_F(PasswordTest, QuitAndTheCloseBoxEndTheProgramWithoutAMessage) {
    WriteIni(QByteArray(kSection) + "ps=" + Scrambled("secret") + "\n");
    // The quit button, closing the window and Escape are each checked; all three return false, and
    // none leaves a message.
    EXPECT_FALSE(RunCheck([](QDialog& window) {
        window.findChild<QAbstractButton*>(QStringLiteral("passwordQuitButton"))->click();
    }));
    EXPECT_FALSE(RunCheck([](QDialog& window) { window.close(); }));
    EXPECT_FALSE(RunCheck([](QDialog& window) { QTest::keyClick(&window, Qt::Key_Escape); }));
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(PasswordTest, TheWindowsLook) {
    // Only the section header is written: enough for the window to show, with no stored password.
    WriteIni(QByteArray(kSection));
    QString title, echo;
    QSize size;
    QStringList unnamed;
    RunCheck([&](QDialog& window) {
        title = window.windowTitle();
        size = window.size();
        auto* edit = window.findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
        echo = edit->echoMode() == QLineEdit::Password ? QStringLiteral("password") : QString();
        // Every child widget that Qt did not create internally (object names starting with "qt_")
        // needs an accessible name; the classes of those without one are listed in the failure
        // message.
        for (QWidget* child : window.findChildren<QWidget*>())
            if (child->accessibleName().isEmpty() &&
                !child->objectName().startsWith(QLatin1String("qt_")))
                unnamed << child->metaObject()->className();
        // Rejecting closes the window so the check can return.
        window.reject();
    });
    EXPECT_EQ(title, QStringLiteral("密码窗口"));
    EXPECT_EQ(size, QSize(360, 207));
    EXPECT_EQ(echo, QStringLiteral("password"));
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char(' ')).toStdString();
}

} // namespace
} // namespace kx
