<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr">
<context>
    <name></name>
    <message id="ready">
        <source>Ready</source>
        <translation>Hazır</translation>
    </message>
    <message id="almostReady">
        <source>Almost ready</source>
        <translation>Neredeyse hazır</translation>
    </message>
    <message id="visibleOnNetworkAs">
        <source>Visible on your network as %1</source>
        <translation>Ağınızda %1 adıyla görünüyor</translation>
    </message>
    <message id="finishSetupBelow">
        <source>Finish setup below to appear on your network</source>
        <translation>Ağınızda görünmek için aşağıdaki kurulumu tamamlayın</translation>
    </message>
    <message id="devicesCantFind">
        <source>Devices can't find this computer on the network (%1); they can still connect by its address.</source>
        <translation>Cihazlar bu bilgisayarı ağda bulamıyor (%1); yine de adresini kullanarak bağlanabilirler.</translation>
    </message>
    <message id="couldntStartHosting">
        <source>Couldn't start hosting: %1</source>
        <translation>Uzaktan erişim başlatılamadı: %1</translation>
    </message>
    <message id="pairingPaused">
        <source>Pairing is paused for 10 minutes after repeated failed attempts.</source>
        <translation>Tekrarlanan başarısız denemelerin ardından eşleştirme 10 dakikalığına duraklatıldı.</translation>
    </message>
    <message id="setup">
        <source>Setup</source>
        <translation>Kurulum</translation>
    </message>
    <message id="lockScreenSetUp">
        <source>Lock screen: see and unlock it from your device</source>
        <translation>Kilit ekranı: cihazınızdan görün ve kilidini açın</translation>
    </message>
    <message id="lockScreenUpdate">
        <source>Lock screen: update</source>
        <translation>Kilit ekranı: güncelle</translation>
    </message>
    <message id="localNetwork">
        <source>Local network</source>
        <translation>Yerel ağ</translation>
    </message>
    <message id="allow">
        <source>Allow</source>
        <translation>İzin ver</translation>
    </message>
    <message id="deny">
        <source>Deny</source>
        <translation>Reddet</translation>
    </message>
    <message id="pairedDevices">
        <source>Paired devices</source>
        <translation>Eşleştirilmiş cihazlar</translation>
    </message>
    <message id="noDevicesYet">
        <source>No devices yet. In Quorlaven on your iPhone, iPad or Android, tap + and choose “QVP — Quorlaven Host”.</source>
        <translation>Henüz cihaz yok. iPhone, iPad veya Android cihazınızdaki Quorlaven uygulamasında + simgesine dokunun ve “QVP — Quorlaven Host” seçeneğini belirleyin.</translation>
    </message>
    <message id="viewingYourScreen">
        <source>Viewing your screen</source>
        <translation>Ekranınızı görüntülüyor</translation>
    </message>
    <message id="pairedOn">
        <source>Paired %1</source>
        <translation>Eşleştirme tarihi: %1</translation>
    </message>
    <message id="disconnect">
        <source>Disconnect</source>
        <translation>Bağlantıyı kes</translation>
    </message>
    <message id="unpair">
        <source>Unpair</source>
        <translation>Eşleştirmeyi kaldır</translation>
    </message>
    <message id="unpairDeviceQuestion">
        <source>Unpair %1?</source>
        <translation>%1 eşleştirmesi kaldırılsın mı?</translation>
    </message>
    <message id="unpairDeviceExplanation">
        <source>%1 won't be able to connect until it pairs again.</source>
        <translation>%1, yeniden eşleştirilene kadar bağlanamayacak.</translation>
    </message>
    <message id="cancel">
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message id="startAtLogin">
        <source>Start at login</source>
        <translation>Oturum açıldığında başlat</translation>
    </message>
    <message id="adminAppsAndPrompts">
        <source>Admin apps and prompts</source>
        <translation>Yönetici uygulamaları ve istemleri</translation>
    </message>
    <message id="adminAppsExplanation">
        <source>Use admin windows and approve admin prompts from your device. Other apps on this PC could use it too.</source>
        <translation>Yönetici pencerelerini kullanın ve yönetici istemlerini cihazınızdan onaylayın. Bu bilgisayardaki diğer uygulamalar da bu erişimi kullanabilir.</translation>
    </message>
    <message id="versionLabel">
        <source>Version %1</source>
        <translation>Sürüm %1</translation>
    </message>
    <message id="allowDeviceToConnect">
        <source>Allow %1 to connect?</source>
        <translation>%1 cihazının bağlanmasına izin verilsin mi?</translation>
    </message>
    <message id="onlyAllowIfShowsCode">
        <source>Only allow it if %1 shows this code:</source>
        <translation>Yalnızca %1 bu kodu gösteriyorsa izin verin:</translation>
    </message>
    <message id="updateAvailable">
        <source>Quorlaven Host %1 is available</source>
        <translation>Quorlaven Host %1 kullanıma sunuldu</translation>
    </message>
    <message id="updateSourceExplanation">
        <source>The update is downloaded from %1 and installed only if its signature and checksum are correct.</source>
        <translation>Güncelleme %1 sunucusundan indirilir ve yalnızca imzası ile sağlama toplamı doğruysa yüklenir.</translation>
    </message>
    <message id="later">
        <source>Later</source>
        <translation>Daha sonra</translation>
    </message>
    <message id="install">
        <source>Install</source>
        <translation>Yükle</translation>
    </message>
    <message id="downloadingUpdate">
        <source>Downloading the update…</source>
        <translation>Güncelleme indiriliyor…</translation>
    </message>
    <message id="upToDate">
        <source>Quorlaven Host is up to date.</source>
        <translation>Quorlaven Host güncel.</translation>
    </message>
    <message id="updateNotVerified">
        <source>The update couldn't be verified, so it wasn't installed. Try again later.</source>
        <translation>Güncelleme doğrulanamadığı için yüklenmedi. Daha sonra yeniden deneyin.</translation>
    </message>
    <message id="openApp">
        <source>Open Quorlaven Host</source>
        <translation>Quorlaven Host'u aç</translation>
    </message>
    <message id="checkForUpdatesLabel">
        <source>Check for Updates…</source>
        <translation>Güncellemeleri denetle…</translation>
    </message>
    <message id="quitApp">
        <source>Quit Quorlaven Host</source>
        <translation>Quorlaven Host'tan çık</translation>
    </message>
    <message id="couldntPair">
        <source>Couldn't pair %1: %2</source>
        <translation>%1 eşleştirilemedi: %2</translation>
    </message>
    <message id="pairingsKeptInFile">
        <source>Pairings are kept in a file only you can read, because the keyring couldn't take them (%1).</source>
        <translation>Anahtarlık eşleştirmeleri saklayamadığı için (%1) eşleştirmeler yalnızca sizin okuyabileceğiniz bir dosyada tutuluyor.</translation>
    </message>
    <message id="sharingDialogWaiting">
        <source>A device is waiting to see the screen: answer the screen-sharing dialog on this PC.</source>
        <translation>Bir cihaz ekranı görmeyi bekliyor: bu bilgisayardaki ekran paylaşımı penceresini yanıtlayın.</translation>
    </message>
    <message id="sharingRefused">
        <source>Screen sharing was refused on this PC.</source>
        <translation>Ekran paylaşımı bu bilgisayarda reddedildi.</translation>
    </message>
    <message id="noUpdateServer">
        <source>This build has no update server.</source>
        <translation>Bu derlemenin güncelleme sunucusu yok.</translation>
    </message>
    <message id="couldntCheckForUpdates">
        <source>Couldn't check for updates: %1</source>
        <translation>Güncellemeler denetlenemedi: %1</translation>
    </message>
</context>
</TS>
