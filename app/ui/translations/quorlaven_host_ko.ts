<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko">
<context>
    <name></name>
    <message id="ready">
        <source>Ready</source>
        <translation>준비됨</translation>
    </message>
    <message id="almostReady">
        <source>Almost ready</source>
        <translation>거의 준비됨</translation>
    </message>
    <message id="visibleOnNetworkAs">
        <source>Visible on your network as %1</source>
        <translation>네트워크 표시 이름: %1</translation>
    </message>
    <message id="finishSetupBelow">
        <source>Finish setup below to appear on your network</source>
        <translation>네트워크에 표시되려면 아래 설정을 완료하세요</translation>
    </message>
    <message id="devicesCantFind">
        <source>Devices can't find this computer on the network (%1); they can still connect by its address.</source>
        <translation>기기에서 네트워크상의 이 컴퓨터를 찾을 수 없습니다(%1). 하지만 주소로는 계속 연결할 수 있습니다.</translation>
    </message>
    <message id="couldntStartHosting">
        <source>Couldn't start hosting: %1</source>
        <translation>호스팅을 시작할 수 없습니다: %1</translation>
    </message>
    <message id="pairingPaused">
        <source>Pairing is paused for 10 minutes after repeated failed attempts.</source>
        <translation>실패한 시도가 반복되어 페어링이 10분 동안 일시 중지되었습니다.</translation>
    </message>
    <message id="setup">
        <source>Setup</source>
        <translation>설정</translation>
    </message>
    <message id="lockScreenSetUp">
        <source>Lock screen: see and unlock it from your device</source>
        <translation>잠금 화면: 기기에서 보고 잠금 해제하기</translation>
    </message>
    <message id="lockScreenUpdate">
        <source>Lock screen: update</source>
        <translation>잠금 화면: 업데이트</translation>
    </message>
    <message id="localNetwork">
        <source>Local network</source>
        <translation>로컬 네트워크</translation>
    </message>
    <message id="allow">
        <source>Allow</source>
        <translation>허용</translation>
    </message>
    <message id="deny">
        <source>Deny</source>
        <translation>거부</translation>
    </message>
    <message id="pairedDevices">
        <source>Paired devices</source>
        <translation>페어링된 기기</translation>
    </message>
    <message id="noDevicesYet">
        <source>No devices yet. In Quorlaven on your iPhone, iPad or Android, tap + and choose “QVP — Quorlaven Host”.</source>
        <translation>아직 기기가 없습니다. iPhone, iPad 또는 Android의 Quorlaven에서 +를 탭하고 “QVP — Quorlaven Host”를 선택하세요.</translation>
    </message>
    <message id="viewingYourScreen">
        <source>Viewing your screen</source>
        <translation>화면 보는 중</translation>
    </message>
    <message id="pairedOn">
        <source>Paired %1</source>
        <translation>페어링 날짜: %1</translation>
    </message>
    <message id="disconnect">
        <source>Disconnect</source>
        <translation>연결 끊기</translation>
    </message>
    <message id="unpair">
        <source>Unpair</source>
        <translation>페어링 해제</translation>
    </message>
    <message id="unpairDeviceQuestion">
        <source>Unpair %1?</source>
        <translation>%1의 페어링을 해제할까요?</translation>
    </message>
    <message id="unpairDeviceExplanation">
        <source>%1 won't be able to connect until it pairs again.</source>
        <translation>%1에서 다시 페어링할 때까지 연결할 수 없습니다.</translation>
    </message>
    <message id="cancel">
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message id="startAtLogin">
        <source>Start at login</source>
        <translation>로그인 시 시작</translation>
    </message>
    <message id="adminAppsAndPrompts">
        <source>Admin apps and prompts</source>
        <translation>관리자 앱 및 권한 요청</translation>
    </message>
    <message id="adminAppsExplanation">
        <source>Use admin windows and approve admin prompts from your device. Other apps on this PC could use it too.</source>
        <translation>기기에서 관리자 창을 사용하고 관리자 권한 요청을 승인합니다. 이 PC의 다른 앱도 이 권한을 사용할 수 있습니다.</translation>
    </message>
    <message id="versionLabel">
        <source>Version %1</source>
        <translation>버전 %1</translation>
    </message>
    <message id="allowDeviceToConnect">
        <source>Allow %1 to connect?</source>
        <translation>%1의 연결을 허용할까요?</translation>
    </message>
    <message id="onlyAllowIfShowsCode">
        <source>Only allow it if %1 shows this code:</source>
        <translation>%1에 이 코드가 표시되는 경우에만 허용하세요:</translation>
    </message>
    <message id="updateAvailable">
        <source>Quorlaven Host %1 is available</source>
        <translation>Quorlaven Host %1 버전을 사용할 수 있습니다</translation>
    </message>
    <message id="updateSourceExplanation">
        <source>The update is downloaded from %1 and installed only if its signature and checksum are correct.</source>
        <translation>업데이트는 %1에서 다운로드되며, 서명과 체크섬이 올바른 경우에만 설치됩니다.</translation>
    </message>
    <message id="later">
        <source>Later</source>
        <translation>나중에</translation>
    </message>
    <message id="install">
        <source>Install</source>
        <translation>설치</translation>
    </message>
    <message id="downloadingUpdate">
        <source>Downloading the update…</source>
        <translation>업데이트 다운로드 중…</translation>
    </message>
    <message id="upToDate">
        <source>Quorlaven Host is up to date.</source>
        <translation>Quorlaven Host가 최신 상태입니다.</translation>
    </message>
    <message id="updateNotVerified">
        <source>The update couldn't be verified, so it wasn't installed. Try again later.</source>
        <translation>업데이트를 검증할 수 없어 설치하지 않았습니다. 나중에 다시 시도하세요.</translation>
    </message>
    <message id="openApp">
        <source>Open Quorlaven Host</source>
        <translation>Quorlaven Host 열기</translation>
    </message>
    <message id="checkForUpdatesLabel">
        <source>Check for Updates…</source>
        <translation>업데이트 확인…</translation>
    </message>
    <message id="quitApp">
        <source>Quit Quorlaven Host</source>
        <translation>Quorlaven Host 종료</translation>
    </message>
    <message id="couldntPair">
        <source>Couldn't pair %1: %2</source>
        <translation>%1을(를) 페어링할 수 없습니다: %2</translation>
    </message>
    <message id="pairingsKeptInFile">
        <source>Pairings are kept in a file only you can read, because the keyring couldn't take them (%1).</source>
        <translation>키링에 저장할 수 없어 (%1) 페어링 정보를 본인만 읽을 수 있는 파일에 보관합니다.</translation>
    </message>
    <message id="sharingDialogWaiting">
        <source>A device is waiting to see the screen: answer the screen-sharing dialog on this PC.</source>
        <translation>기기가 화면을 보려고 기다리고 있습니다. 이 PC의 화면 공유 대화 상자에 응답하세요.</translation>
    </message>
    <message id="sharingRefused">
        <source>Screen sharing was refused on this PC.</source>
        <translation>이 PC에서 화면 공유가 거부되었습니다.</translation>
    </message>
    <message id="noUpdateServer">
        <source>This build has no update server.</source>
        <translation>이 빌드에는 업데이트 서버가 없습니다.</translation>
    </message>
    <message id="couldntCheckForUpdates">
        <source>Couldn't check for updates: %1</source>
        <translation>업데이트를 확인할 수 없습니다: %1</translation>
    </message>
</context>
</TS>
