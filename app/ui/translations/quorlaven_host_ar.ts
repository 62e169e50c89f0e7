<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar">
<context>
    <name></name>
    <message id="ready">
        <source>Ready</source>
        <translation>جاهز</translation>
    </message>
    <message id="almostReady">
        <source>Almost ready</source>
        <translation>جاهز تقريبًا</translation>
    </message>
    <message id="visibleOnNetworkAs">
        <source>Visible on your network as %1</source>
        <translation>ظاهر على شبكتك باسم %1</translation>
    </message>
    <message id="finishSetupBelow">
        <source>Finish setup below to appear on your network</source>
        <translation>أكمل الإعداد أدناه ليظهر هذا الكمبيوتر على شبكتك</translation>
    </message>
    <message id="devicesCantFind">
        <source>Devices can't find this computer on the network (%1); they can still connect by its address.</source>
        <translation>يتعذر على الأجهزة العثور على هذا الكمبيوتر على الشبكة (%1)؛ ولا يزال بإمكانها الاتصال به عبر عنوانه.</translation>
    </message>
    <message id="couldntStartHosting">
        <source>Couldn't start hosting: %1</source>
        <translation>تعذر بدء الاستضافة: %1</translation>
    </message>
    <message id="pairingPaused">
        <source>Pairing is paused for 10 minutes after repeated failed attempts.</source>
        <translation>تم إيقاف الإقران مؤقتًا لمدة 10 دقائق بعد تكرار المحاولات الفاشلة.</translation>
    </message>
    <message id="setup">
        <source>Setup</source>
        <translation>الإعداد</translation>
    </message>
    <message id="lockScreenSetUp">
        <source>Lock screen: see and unlock it from your device</source>
        <translation>شاشة القفل: عرضها وإلغاء قفلها من جهازك</translation>
    </message>
    <message id="lockScreenUpdate">
        <source>Lock screen: update</source>
        <translation>شاشة القفل: تحديث</translation>
    </message>
    <message id="localNetwork">
        <source>Local network</source>
        <translation>الشبكة المحلية</translation>
    </message>
    <message id="allow">
        <source>Allow</source>
        <translation>سماح</translation>
    </message>
    <message id="deny">
        <source>Deny</source>
        <translation>رفض</translation>
    </message>
    <message id="pairedDevices">
        <source>Paired devices</source>
        <translation>الأجهزة المقترنة</translation>
    </message>
    <message id="noDevicesYet">
        <source>No devices yet. In Quorlaven on your iPhone, iPad or Android, tap + and choose “QVP — Quorlaven Host”.</source>
        <translation>لا توجد أجهزة بعد. في تطبيق Quorlaven على جهاز iPhone أو iPad أو Android، اضغط على + واختر «QVP — Quorlaven Host».</translation>
    </message>
    <message id="viewingYourScreen">
        <source>Viewing your screen</source>
        <translation>يشاهد شاشتك</translation>
    </message>
    <message id="pairedOn">
        <source>Paired %1</source>
        <translation>تم الإقران في %1</translation>
    </message>
    <message id="disconnect">
        <source>Disconnect</source>
        <translation>قطع الاتصال</translation>
    </message>
    <message id="unpair">
        <source>Unpair</source>
        <translation>إلغاء الإقران</translation>
    </message>
    <message id="unpairDeviceQuestion">
        <source>Unpair %1?</source>
        <translation>هل تريد إلغاء إقران %1؟</translation>
    </message>
    <message id="unpairDeviceExplanation">
        <source>%1 won't be able to connect until it pairs again.</source>
        <translation>لن يتمكن %1 من الاتصال حتى تتم إعادة إقرانه.</translation>
    </message>
    <message id="cancel">
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message id="startAtLogin">
        <source>Start at login</source>
        <translation>التشغيل عند تسجيل الدخول</translation>
    </message>
    <message id="adminAppsAndPrompts">
        <source>Admin apps and prompts</source>
        <translation>تطبيقات ومطالبات المسؤول</translation>
    </message>
    <message id="adminAppsExplanation">
        <source>Use admin windows and approve admin prompts from your device. Other apps on this PC could use it too.</source>
        <translation>استخدم نوافذ المسؤول ووافق على مطالبات المسؤول من جهازك. قد تتمكن تطبيقات أخرى على هذا الكمبيوتر من استخدام هذا الوصول أيضًا.</translation>
    </message>
    <message id="versionLabel">
        <source>Version %1</source>
        <translation>الإصدار %1</translation>
    </message>
    <message id="allowDeviceToConnect">
        <source>Allow %1 to connect?</source>
        <translation>هل تريد السماح للجهاز %1 بالاتصال؟</translation>
    </message>
    <message id="onlyAllowIfShowsCode">
        <source>Only allow it if %1 shows this code:</source>
        <translation>لا تسمح بذلك إلا إذا كان %1 يعرض هذا الرمز:</translation>
    </message>
    <message id="updateAvailable">
        <source>Quorlaven Host %1 is available</source>
        <translation>يتوفر الآن Quorlaven Host %1</translation>
    </message>
    <message id="updateSourceExplanation">
        <source>The update is downloaded from %1 and installed only if its signature and checksum are correct.</source>
        <translation>يُنزَّل التحديث من %1 ولا يُثبَّت إلا إذا كان توقيعه ومجموعه الاختباري صحيحين.</translation>
    </message>
    <message id="later">
        <source>Later</source>
        <translation>لاحقًا</translation>
    </message>
    <message id="install">
        <source>Install</source>
        <translation>تثبيت</translation>
    </message>
    <message id="downloadingUpdate">
        <source>Downloading the update…</source>
        <translation>جارٍ تنزيل التحديث…</translation>
    </message>
    <message id="upToDate">
        <source>Quorlaven Host is up to date.</source>
        <translation>Quorlaven Host محدَّث إلى أحدث إصدار.</translation>
    </message>
    <message id="updateNotVerified">
        <source>The update couldn't be verified, so it wasn't installed. Try again later.</source>
        <translation>تعذر التحقق من التحديث، لذا لم يُثبَّت. أعد المحاولة لاحقًا.</translation>
    </message>
    <message id="openApp">
        <source>Open Quorlaven Host</source>
        <translation>فتح Quorlaven Host</translation>
    </message>
    <message id="checkForUpdatesLabel">
        <source>Check for Updates…</source>
        <translation>التحقق من وجود تحديثات…</translation>
    </message>
    <message id="quitApp">
        <source>Quit Quorlaven Host</source>
        <translation>إنهاء Quorlaven Host</translation>
    </message>
    <message id="couldntPair">
        <source>Couldn't pair %1: %2</source>
        <translation>تعذّر إقران %1: %2</translation>
    </message>
    <message id="pairingsKeptInFile">
        <source>Pairings are kept in a file only you can read, because the keyring couldn't take them (%1).</source>
        <translation>تُحفظ عمليات الإقران في ملف لا يقرؤه سواك، لأن سلسلة المفاتيح لم تتمكن من حفظها (%1).</translation>
    </message>
    <message id="sharingDialogWaiting">
        <source>A device is waiting to see the screen: answer the screen-sharing dialog on this PC.</source>
        <translation>جهاز ينتظر رؤية الشاشة: أجب عن مربع حوار مشاركة الشاشة على هذا الكمبيوتر.</translation>
    </message>
    <message id="sharingRefused">
        <source>Screen sharing was refused on this PC.</source>
        <translation>تم رفض مشاركة الشاشة على هذا الكمبيوتر.</translation>
    </message>
    <message id="noUpdateServer">
        <source>This build has no update server.</source>
        <translation>لا يحتوي هذا الإصدار على خادم تحديثات.</translation>
    </message>
    <message id="couldntCheckForUpdates">
        <source>Couldn't check for updates: %1</source>
        <translation>تعذّر التحقق من التحديثات: %1</translation>
    </message>
</context>
</TS>
