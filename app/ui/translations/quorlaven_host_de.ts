<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name></name>
    <message id="ready">
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message id="almostReady">
        <source>Almost ready</source>
        <translation>Fast bereit</translation>
    </message>
    <message id="visibleOnNetworkAs">
        <source>Visible on your network as %1</source>
        <translation>Im Netzwerk sichtbar als %1</translation>
    </message>
    <message id="finishSetupBelow">
        <source>Finish setup below to appear on your network</source>
        <translation>Schließen Sie unten die Einrichtung ab, um im Netzwerk sichtbar zu werden</translation>
    </message>
    <message id="devicesCantFind">
        <source>Devices can't find this computer on the network (%1); they can still connect by its address.</source>
        <translation>Geräte finden diesen Computer nicht im Netzwerk (%1), können sich aber weiterhin über seine Adresse verbinden.</translation>
    </message>
    <message id="couldntStartHosting">
        <source>Couldn't start hosting: %1</source>
        <translation>Host konnte nicht gestartet werden: %1</translation>
    </message>
    <message id="pairingPaused">
        <source>Pairing is paused for 10 minutes after repeated failed attempts.</source>
        <translation>Nach wiederholten Fehlversuchen ist das Koppeln für 10 Minuten pausiert.</translation>
    </message>
    <message id="setup">
        <source>Setup</source>
        <translation>Einrichtung</translation>
    </message>
    <message id="lockScreenSetUp">
        <source>Lock screen: see and unlock it from your device</source>
        <translation>Sperrbildschirm: vom Gerät aus sehen und entsperren</translation>
    </message>
    <message id="lockScreenUpdate">
        <source>Lock screen: update</source>
        <translation>Sperrbildschirm: aktualisieren</translation>
    </message>
    <message id="localNetwork">
        <source>Local network</source>
        <translation>Lokales Netzwerk</translation>
    </message>
    <message id="allow">
        <source>Allow</source>
        <translation>Erlauben</translation>
    </message>
    <message id="deny">
        <source>Deny</source>
        <translation>Ablehnen</translation>
    </message>
    <message id="pairedDevices">
        <source>Paired devices</source>
        <translation>Gekoppelte Geräte</translation>
    </message>
    <message id="noDevicesYet">
        <source>No devices yet. In Quorlaven on your iPhone, iPad or Android, tap + and choose “QVP — Quorlaven Host”.</source>
        <translation>Noch keine Geräte. Tippen Sie in Quorlaven auf Ihrem iPhone, iPad oder Android-Gerät auf + und wählen Sie „QVP — Quorlaven Host“.</translation>
    </message>
    <message id="viewingYourScreen">
        <source>Viewing your screen</source>
        <translation>Sieht Ihren Bildschirm</translation>
    </message>
    <message id="pairedOn">
        <source>Paired %1</source>
        <translation>Gekoppelt am %1</translation>
    </message>
    <message id="disconnect">
        <source>Disconnect</source>
        <translation>Trennen</translation>
    </message>
    <message id="unpair">
        <source>Unpair</source>
        <translation>Entkoppeln</translation>
    </message>
    <message id="unpairDeviceQuestion">
        <source>Unpair %1?</source>
        <translation>%1 entkoppeln?</translation>
    </message>
    <message id="unpairDeviceExplanation">
        <source>%1 won't be able to connect until it pairs again.</source>
        <translation>%1 kann sich erst nach erneutem Koppeln wieder verbinden.</translation>
    </message>
    <message id="cancel">
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message id="startAtLogin">
        <source>Start at login</source>
        <translation>Bei Anmeldung starten</translation>
    </message>
    <message id="adminAppsAndPrompts">
        <source>Admin apps and prompts</source>
        <translation>Admin-Apps und -Abfragen</translation>
    </message>
    <message id="adminAppsExplanation">
        <source>Use admin windows and approve admin prompts from your device. Other apps on this PC could use it too.</source>
        <translation>Admin-Fenster verwenden und Admin-Abfragen von Ihrem Gerät aus bestätigen. Andere Apps auf diesem PC könnten diesen Zugriff ebenfalls nutzen.</translation>
    </message>
    <message id="versionLabel">
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message id="allowDeviceToConnect">
        <source>Allow %1 to connect?</source>
        <translation>%1 die Verbindung erlauben?</translation>
    </message>
    <message id="onlyAllowIfShowsCode">
        <source>Only allow it if %1 shows this code:</source>
        <translation>Nur erlauben, wenn %1 diesen Code anzeigt:</translation>
    </message>
    <message id="updateAvailable">
        <source>Quorlaven Host %1 is available</source>
        <translation>Quorlaven Host %1 ist verfügbar</translation>
    </message>
    <message id="updateSourceExplanation">
        <source>The update is downloaded from %1 and installed only if its signature and checksum are correct.</source>
        <translation>Das Update wird von %1 heruntergeladen und nur installiert, wenn Signatur und Prüfsumme korrekt sind.</translation>
    </message>
    <message id="later">
        <source>Later</source>
        <translation>Später</translation>
    </message>
    <message id="install">
        <source>Install</source>
        <translation>Installieren</translation>
    </message>
    <message id="downloadingUpdate">
        <source>Downloading the update…</source>
        <translation>Update wird heruntergeladen…</translation>
    </message>
    <message id="upToDate">
        <source>Quorlaven Host is up to date.</source>
        <translation>Quorlaven Host ist auf dem neuesten Stand.</translation>
    </message>
    <message id="updateNotVerified">
        <source>The update couldn't be verified, so it wasn't installed. Try again later.</source>
        <translation>Das Update konnte nicht überprüft werden und wurde daher nicht installiert. Versuchen Sie es später erneut.</translation>
    </message>
    <message id="openApp">
        <source>Open Quorlaven Host</source>
        <translation>Quorlaven Host öffnen</translation>
    </message>
    <message id="checkForUpdatesLabel">
        <source>Check for Updates…</source>
        <translation>Nach Updates suchen…</translation>
    </message>
    <message id="quitApp">
        <source>Quit Quorlaven Host</source>
        <translation>Quorlaven Host beenden</translation>
    </message>
    <message id="couldntPair">
        <source>Couldn't pair %1: %2</source>
        <translation>%1 konnte nicht gekoppelt werden: %2</translation>
    </message>
    <message id="pairingsKeptInFile">
        <source>Pairings are kept in a file only you can read, because the keyring couldn't take them (%1).</source>
        <translation>Kopplungen werden in einer Datei gespeichert, die nur Sie lesen können, da der Schlüsselbund sie nicht aufnehmen konnte (%1).</translation>
    </message>
    <message id="sharingDialogWaiting">
        <source>A device is waiting to see the screen: answer the screen-sharing dialog on this PC.</source>
        <translation>Ein Gerät möchte den Bildschirm sehen: Beantworten Sie den Dialog zur Bildschirmfreigabe auf diesem PC.</translation>
    </message>
    <message id="sharingRefused">
        <source>Screen sharing was refused on this PC.</source>
        <translation>Die Bildschirmfreigabe wurde auf diesem PC abgelehnt.</translation>
    </message>
    <message id="noUpdateServer">
        <source>This build has no update server.</source>
        <translation>Dieser Build hat keinen Update-Server.</translation>
    </message>
    <message id="couldntCheckForUpdates">
        <source>Couldn't check for updates: %1</source>
        <translation>Suche nach Updates fehlgeschlagen: %1</translation>
    </message>
</context>
</TS>
