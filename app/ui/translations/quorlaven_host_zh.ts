<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh">
<context>
    <name></name>
    <message id="ready">
        <source>Ready</source>
        <translation>已就绪</translation>
    </message>
    <message id="almostReady">
        <source>Almost ready</source>
        <translation>即将就绪</translation>
    </message>
    <message id="visibleOnNetworkAs">
        <source>Visible on your network as %1</source>
        <translation>在网络中显示为 %1</translation>
    </message>
    <message id="finishSetupBelow">
        <source>Finish setup below to appear on your network</source>
        <translation>完成下方设置后即可在网络中显示</translation>
    </message>
    <message id="devicesCantFind">
        <source>Devices can't find this computer on the network (%1); they can still connect by its address.</source>
        <translation>设备无法在网络中找到这台电脑（%1）；但仍可通过其地址连接。</translation>
    </message>
    <message id="couldntStartHosting">
        <source>Couldn't start hosting: %1</source>
        <translation>无法启动主机服务：%1</translation>
    </message>
    <message id="pairingPaused">
        <source>Pairing is paused for 10 minutes after repeated failed attempts.</source>
        <translation>由于多次尝试失败，配对已暂停 10 分钟。</translation>
    </message>
    <message id="setup">
        <source>Setup</source>
        <translation>设置</translation>
    </message>
    <message id="lockScreenSetUp">
        <source>Lock screen: see and unlock it from your device</source>
        <translation>锁屏：从你的设备查看并解锁</translation>
    </message>
    <message id="lockScreenUpdate">
        <source>Lock screen: update</source>
        <translation>锁屏：更新</translation>
    </message>
    <message id="localNetwork">
        <source>Local network</source>
        <translation>本地网络</translation>
    </message>
    <message id="allow">
        <source>Allow</source>
        <translation>允许</translation>
    </message>
    <message id="deny">
        <source>Deny</source>
        <translation>拒绝</translation>
    </message>
    <message id="pairedDevices">
        <source>Paired devices</source>
        <translation>已配对的设备</translation>
    </message>
    <message id="noDevicesYet">
        <source>No devices yet. In Quorlaven on your iPhone, iPad or Android, tap + and choose “QVP — Quorlaven Host”.</source>
        <translation>尚无设备。请在 iPhone、iPad 或 Android 上的 Quorlaven 中轻点 +，然后选择「QVP — Quorlaven Host」。</translation>
    </message>
    <message id="viewingYourScreen">
        <source>Viewing your screen</source>
        <translation>正在查看你的屏幕</translation>
    </message>
    <message id="pairedOn">
        <source>Paired %1</source>
        <translation>配对于 %1</translation>
    </message>
    <message id="disconnect">
        <source>Disconnect</source>
        <translation>断开连接</translation>
    </message>
    <message id="unpair">
        <source>Unpair</source>
        <translation>取消配对</translation>
    </message>
    <message id="unpairDeviceQuestion">
        <source>Unpair %1?</source>
        <translation>要取消与 %1 的配对吗？</translation>
    </message>
    <message id="unpairDeviceExplanation">
        <source>%1 won't be able to connect until it pairs again.</source>
        <translation>%1 需要重新配对才能连接。</translation>
    </message>
    <message id="cancel">
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message id="startAtLogin">
        <source>Start at login</source>
        <translation>登录时启动</translation>
    </message>
    <message id="adminAppsAndPrompts">
        <source>Admin apps and prompts</source>
        <translation>管理员应用和授权提示</translation>
    </message>
    <message id="adminAppsExplanation">
        <source>Use admin windows and approve admin prompts from your device. Other apps on this PC could use it too.</source>
        <translation>从你的设备使用管理员窗口并批准管理员授权提示。这台电脑上的其他应用也可能利用此权限。</translation>
    </message>
    <message id="versionLabel">
        <source>Version %1</source>
        <translation>版本 %1</translation>
    </message>
    <message id="allowDeviceToConnect">
        <source>Allow %1 to connect?</source>
        <translation>要允许 %1 连接吗？</translation>
    </message>
    <message id="onlyAllowIfShowsCode">
        <source>Only allow it if %1 shows this code:</source>
        <translation>仅在 %1 显示此代码时才允许：</translation>
    </message>
    <message id="updateAvailable">
        <source>Quorlaven Host %1 is available</source>
        <translation>Quorlaven Host %1 现已推出</translation>
    </message>
    <message id="updateSourceExplanation">
        <source>The update is downloaded from %1 and installed only if its signature and checksum are correct.</source>
        <translation>更新将从 %1 下载，仅在签名和校验和均正确时安装。</translation>
    </message>
    <message id="later">
        <source>Later</source>
        <translation>稍后</translation>
    </message>
    <message id="install">
        <source>Install</source>
        <translation>安装</translation>
    </message>
    <message id="downloadingUpdate">
        <source>Downloading the update…</source>
        <translation>正在下载更新…</translation>
    </message>
    <message id="upToDate">
        <source>Quorlaven Host is up to date.</source>
        <translation>Quorlaven Host 已是最新版本。</translation>
    </message>
    <message id="updateNotVerified">
        <source>The update couldn't be verified, so it wasn't installed. Try again later.</source>
        <translation>无法验证更新，因此未安装。请稍后重试。</translation>
    </message>
    <message id="openApp">
        <source>Open Quorlaven Host</source>
        <translation>打开 Quorlaven Host</translation>
    </message>
    <message id="checkForUpdatesLabel">
        <source>Check for Updates…</source>
        <translation>检查更新…</translation>
    </message>
    <message id="quitApp">
        <source>Quit Quorlaven Host</source>
        <translation>退出 Quorlaven Host</translation>
    </message>
    <message id="couldntPair">
        <source>Couldn't pair %1: %2</source>
        <translation>无法配对 %1：%2</translation>
    </message>
    <message id="pairingsKeptInFile">
        <source>Pairings are kept in a file only you can read, because the keyring couldn't take them (%1).</source>
        <translation>由于钥匙环无法保存配对信息（%1），配对信息保存在只有你能读取的文件中。</translation>
    </message>
    <message id="sharingDialogWaiting">
        <source>A device is waiting to see the screen: answer the screen-sharing dialog on this PC.</source>
        <translation>有设备正在等待查看屏幕：请在这台电脑上回应屏幕共享对话框。</translation>
    </message>
    <message id="sharingRefused">
        <source>Screen sharing was refused on this PC.</source>
        <translation>这台电脑上的屏幕共享已被拒绝。</translation>
    </message>
    <message id="noUpdateServer">
        <source>This build has no update server.</source>
        <translation>此版本没有更新服务器。</translation>
    </message>
    <message id="couldntCheckForUpdates">
        <source>Couldn't check for updates: %1</source>
        <translation>无法检查更新：%1</translation>
    </message>
</context>
</TS>
