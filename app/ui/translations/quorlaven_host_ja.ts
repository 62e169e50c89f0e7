<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name></name>
    <message id="ready">
        <source>Ready</source>
        <translation>準備完了</translation>
    </message>
    <message id="almostReady">
        <source>Almost ready</source>
        <translation>もうすぐ準備完了</translation>
    </message>
    <message id="visibleOnNetworkAs">
        <source>Visible on your network as %1</source>
        <translation>ネットワーク上に「%1」として表示されています</translation>
    </message>
    <message id="finishSetupBelow">
        <source>Finish setup below to appear on your network</source>
        <translation>ネットワークに表示されるには、下のセットアップを完了してください</translation>
    </message>
    <message id="devicesCantFind">
        <source>Devices can't find this computer on the network (%1); they can still connect by its address.</source>
        <translation>デバイスがネットワーク上でこのコンピューターを見つけられません（%1）。アドレスを指定すれば引き続き接続できます。</translation>
    </message>
    <message id="couldntStartHosting">
        <source>Couldn't start hosting: %1</source>
        <translation>ホストを開始できませんでした：%1</translation>
    </message>
    <message id="pairingPaused">
        <source>Pairing is paused for 10 minutes after repeated failed attempts.</source>
        <translation>ペアリングの失敗が繰り返されたため、ペアリングを10分間停止しています。</translation>
    </message>
    <message id="setup">
        <source>Setup</source>
        <translation>セットアップ</translation>
    </message>
    <message id="lockScreenSetUp">
        <source>Lock screen: see and unlock it from your device</source>
        <translation>ロック画面：デバイスから表示してロックを解除</translation>
    </message>
    <message id="lockScreenUpdate">
        <source>Lock screen: update</source>
        <translation>ロック画面：アップデート</translation>
    </message>
    <message id="localNetwork">
        <source>Local network</source>
        <translation>ローカルネットワーク</translation>
    </message>
    <message id="allow">
        <source>Allow</source>
        <translation>許可</translation>
    </message>
    <message id="deny">
        <source>Deny</source>
        <translation>拒否</translation>
    </message>
    <message id="pairedDevices">
        <source>Paired devices</source>
        <translation>ペアリング済みのデバイス</translation>
    </message>
    <message id="noDevicesYet">
        <source>No devices yet. In Quorlaven on your iPhone, iPad or Android, tap + and choose “QVP — Quorlaven Host”.</source>
        <translation>デバイスはまだありません。iPhone、iPad、または Android の Quorlaven で「+」をタップし、「QVP — Quorlaven Host」を選択してください。</translation>
    </message>
    <message id="viewingYourScreen">
        <source>Viewing your screen</source>
        <translation>画面を表示中</translation>
    </message>
    <message id="pairedOn">
        <source>Paired %1</source>
        <translation>ペアリング日：%1</translation>
    </message>
    <message id="disconnect">
        <source>Disconnect</source>
        <translation>切断</translation>
    </message>
    <message id="unpair">
        <source>Unpair</source>
        <translation>ペアリング解除</translation>
    </message>
    <message id="unpairDeviceQuestion">
        <source>Unpair %1?</source>
        <translation>%1 のペアリングを解除しますか？</translation>
    </message>
    <message id="unpairDeviceExplanation">
        <source>%1 won't be able to connect until it pairs again.</source>
        <translation>%1 は、再度ペアリングするまで接続できなくなります。</translation>
    </message>
    <message id="cancel">
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message id="startAtLogin">
        <source>Start at login</source>
        <translation>ログイン時に起動</translation>
    </message>
    <message id="adminAppsAndPrompts">
        <source>Admin apps and prompts</source>
        <translation>管理者用アプリと管理者の確認</translation>
    </message>
    <message id="adminAppsExplanation">
        <source>Use admin windows and approve admin prompts from your device. Other apps on this PC could use it too.</source>
        <translation>デバイスから管理者用ウィンドウを操作し、管理者の確認を承認できます。この PC 上のほかのアプリもこのアクセスを利用できる可能性があります。</translation>
    </message>
    <message id="versionLabel">
        <source>Version %1</source>
        <translation>バージョン %1</translation>
    </message>
    <message id="allowDeviceToConnect">
        <source>Allow %1 to connect?</source>
        <translation>%1 の接続を許可しますか？</translation>
    </message>
    <message id="onlyAllowIfShowsCode">
        <source>Only allow it if %1 shows this code:</source>
        <translation>%1 に次のコードが表示されている場合にのみ許可してください：</translation>
    </message>
    <message id="updateAvailable">
        <source>Quorlaven Host %1 is available</source>
        <translation>Quorlaven Host %1 を利用できます</translation>
    </message>
    <message id="updateSourceExplanation">
        <source>The update is downloaded from %1 and installed only if its signature and checksum are correct.</source>
        <translation>アップデートは %1 からダウンロードされ、署名とチェックサムが正しい場合にのみインストールされます。</translation>
    </message>
    <message id="later">
        <source>Later</source>
        <translation>後で</translation>
    </message>
    <message id="install">
        <source>Install</source>
        <translation>インストール</translation>
    </message>
    <message id="downloadingUpdate">
        <source>Downloading the update…</source>
        <translation>アップデートをダウンロードしています…</translation>
    </message>
    <message id="upToDate">
        <source>Quorlaven Host is up to date.</source>
        <translation>Quorlaven Host は最新です。</translation>
    </message>
    <message id="updateNotVerified">
        <source>The update couldn't be verified, so it wasn't installed. Try again later.</source>
        <translation>アップデートを検証できなかったため、インストールしませんでした。後でもう一度お試しください。</translation>
    </message>
    <message id="openApp">
        <source>Open Quorlaven Host</source>
        <translation>Quorlaven Host を開く</translation>
    </message>
    <message id="checkForUpdatesLabel">
        <source>Check for Updates…</source>
        <translation>アップデートを確認…</translation>
    </message>
    <message id="quitApp">
        <source>Quit Quorlaven Host</source>
        <translation>Quorlaven Host を終了</translation>
    </message>
    <message id="couldntPair">
        <source>Couldn't pair %1: %2</source>
        <translation>%1 をペアリングできませんでした: %2</translation>
    </message>
    <message id="pairingsKeptInFile">
        <source>Pairings are kept in a file only you can read, because the keyring couldn't take them (%1).</source>
        <translation>キーリングに保存できなかったため (%1)、ペアリングはあなただけが読めるファイルに保存されます。</translation>
    </message>
    <message id="sharingDialogWaiting">
        <source>A device is waiting to see the screen: answer the screen-sharing dialog on this PC.</source>
        <translation>デバイスが画面の表示を待っています。この PC の画面共有ダイアログに応答してください。</translation>
    </message>
    <message id="sharingRefused">
        <source>Screen sharing was refused on this PC.</source>
        <translation>この PC で画面共有が拒否されました。</translation>
    </message>
    <message id="noUpdateServer">
        <source>This build has no update server.</source>
        <translation>このビルドには更新サーバーがありません。</translation>
    </message>
    <message id="couldntCheckForUpdates">
        <source>Couldn't check for updates: %1</source>
        <translation>更新を確認できませんでした: %1</translation>
    </message>
</context>
</TS>
