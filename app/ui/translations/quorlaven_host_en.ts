<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="ready">
        <source>Ready</source>
        <translation>Ready</translation>
    </message>
    <message id="almostReady">
        <source>Almost ready</source>
        <translation>Almost ready</translation>
    </message>
    <message id="visibleOnNetworkAs">
        <source>Visible on your network as %1</source>
        <translation>Visible on your network as %1</translation>
    </message>
    <message id="finishSetupBelow">
        <source>Finish setup below to appear on your network</source>
        <translation>Finish setup below to appear on your network</translation>
    </message>
    <message id="devicesCantFind">
        <source>Devices can't find this computer on the network (%1); they can still connect by its address.</source>
        <translation>Devices can't find this computer on the network (%1); they can still connect by its address.</translation>
    </message>
    <message id="couldntStartHosting">
        <source>Couldn't start hosting: %1</source>
        <translation>Couldn't start hosting: %1</translation>
    </message>
    <message id="pairingPaused">
        <source>Pairing is paused for 10 minutes after repeated failed attempts.</source>
        <translation>Pairing is paused for 10 minutes after repeated failed attempts.</translation>
    </message>
    <message id="setup">
        <source>Setup</source>
        <translation>Setup</translation>
    </message>
    <message id="lockScreenSetUp">
        <source>Lock screen: see and unlock it from your device</source>
        <translation>Lock screen: see and unlock it from your device</translation>
    </message>
    <message id="lockScreenUpdate">
        <source>Lock screen: update</source>
        <translation>Lock screen: update</translation>
    </message>
    <message id="localNetwork">
        <source>Local network</source>
        <translation>Local network</translation>
    </message>
    <message id="allow">
        <source>Allow</source>
        <translation>Allow</translation>
    </message>
    <message id="deny">
        <source>Deny</source>
        <translation>Deny</translation>
    </message>
    <message id="pairedDevices">
        <source>Paired devices</source>
        <translation>Paired devices</translation>
    </message>
    <message id="noDevicesYet">
        <source>No devices yet. In Quorlaven on your iPhone, iPad or Android, tap + and choose “QVP — Quorlaven Host”.</source>
        <translation>No devices yet. In Quorlaven on your iPhone, iPad or Android, tap + and choose “QVP — Quorlaven Host”.</translation>
    </message>
    <message id="viewingYourScreen">
        <source>Viewing your screen</source>
        <translation>Viewing your screen</translation>
    </message>
    <message id="pairedOn">
        <source>Paired %1</source>
        <translation>Paired %1</translation>
    </message>
    <message id="disconnect">
        <source>Disconnect</source>
        <translation>Disconnect</translation>
    </message>
    <message id="unpair">
        <source>Unpair</source>
        <translation>Unpair</translation>
    </message>
    <message id="unpairDeviceQuestion">
        <source>Unpair %1?</source>
        <translation>Unpair %1?</translation>
    </message>
    <message id="unpairDeviceExplanation">
        <source>%1 won't be able to connect until it pairs again.</source>
        <translation>%1 won't be able to connect until it pairs again.</translation>
    </message>
    <message id="cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="startAtLogin">
        <source>Start at login</source>
        <translation>Start at login</translation>
    </message>
    <message id="adminAppsAndPrompts">
        <source>Admin apps and prompts</source>
        <translation>Admin apps and prompts</translation>
    </message>
    <message id="adminAppsExplanation">
        <source>Use admin windows and approve admin prompts from your device. Other apps on this PC could use it too.</source>
        <translation>Use admin windows and approve admin prompts from your device. Other apps on this PC could use it too.</translation>
    </message>
    <message id="versionLabel">
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message id="allowDeviceToConnect">
        <source>Allow %1 to connect?</source>
        <translation>Allow %1 to connect?</translation>
    </message>
    <message id="onlyAllowIfShowsCode">
        <source>Only allow it if %1 shows this code:</source>
        <translation>Only allow it if %1 shows this code:</translation>
    </message>
    <message id="updateAvailable">
        <source>Quorlaven Host %1 is available</source>
        <translation>Quorlaven Host %1 is available</translation>
    </message>
    <message id="updateSourceExplanation">
        <source>The update is downloaded from %1 and installed only if its signature and checksum are correct.</source>
        <translation>The update is downloaded from %1 and installed only if its signature and checksum are correct.</translation>
    </message>
    <message id="later">
        <source>Later</source>
        <translation>Later</translation>
    </message>
    <message id="install">
        <source>Install</source>
        <translation>Install</translation>
    </message>
    <message id="downloadingUpdate">
        <source>Downloading the update…</source>
        <translation>Downloading the update…</translation>
    </message>
    <message id="upToDate">
        <source>Quorlaven Host is up to date.</source>
        <translation>Quorlaven Host is up to date.</translation>
    </message>
    <message id="updateNotVerified">
        <source>The update couldn't be verified, so it wasn't installed. Try again later.</source>
        <translation>The update couldn't be verified, so it wasn't installed. Try again later.</translation>
    </message>
    <message id="openApp">
        <source>Open Quorlaven Host</source>
        <translation>Open Quorlaven Host</translation>
    </message>
    <message id="checkForUpdatesLabel">
        <source>Check for Updates…</source>
        <translation>Check for Updates…</translation>
    </message>
    <message id="quitApp">
        <source>Quit Quorlaven Host</source>
        <translation>Quit Quorlaven Host</translation>
    </message>
    <message id="couldntPair">
        <source>Couldn't pair %1: %2</source>
        <translation>Couldn't pair %1: %2</translation>
    </message>
    <message id="pairingsKeptInFile">
        <source>Pairings are kept in a file only you can read, because the keyring couldn't take them (%1).</source>
        <translation>Pairings are kept in a file only you can read, because the keyring couldn't take them (%1).</translation>
    </message>
    <message id="sharingDialogWaiting">
        <source>A device is waiting to see the screen: answer the screen-sharing dialog on this PC.</source>
        <translation>A device is waiting to see the screen: answer the screen-sharing dialog on this PC.</translation>
    </message>
    <message id="sharingRefused">
        <source>Screen sharing was refused on this PC.</source>
        <translation>Screen sharing was refused on this PC.</translation>
    </message>
    <message id="noUpdateServer">
        <source>This build has no update server.</source>
        <translation>This build has no update server.</translation>
    </message>
    <message id="couldntCheckForUpdates">
        <source>Couldn't check for updates: %1</source>
        <translation>Couldn't check for updates: %1</translation>
    </message>
</context>
</TS>
