<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt">
<context>
    <name></name>
    <message id="ready">
        <source>Ready</source>
        <translation>Pronto</translation>
    </message>
    <message id="almostReady">
        <source>Almost ready</source>
        <translation>Quase pronto</translation>
    </message>
    <message id="visibleOnNetworkAs">
        <source>Visible on your network as %1</source>
        <translation>Visível na sua rede como %1</translation>
    </message>
    <message id="finishSetupBelow">
        <source>Finish setup below to appear on your network</source>
        <translation>Conclua a configuração abaixo para aparecer na sua rede</translation>
    </message>
    <message id="devicesCantFind">
        <source>Devices can't find this computer on the network (%1); they can still connect by its address.</source>
        <translation>Os dispositivos não encontram este computador na rede (%1); ainda assim, podem conectar-se usando o endereço dele.</translation>
    </message>
    <message id="couldntStartHosting">
        <source>Couldn't start hosting: %1</source>
        <translation>Não foi possível iniciar o acesso remoto: %1</translation>
    </message>
    <message id="pairingPaused">
        <source>Pairing is paused for 10 minutes after repeated failed attempts.</source>
        <translation>O emparelhamento fica suspenso durante 10 minutos após várias tentativas sem sucesso.</translation>
    </message>
    <message id="setup">
        <source>Setup</source>
        <translation>Configuração</translation>
    </message>
    <message id="lockScreenSetUp">
        <source>Lock screen: see and unlock it from your device</source>
        <translation>Tela de bloqueio: ver e desbloquear a partir do seu dispositivo</translation>
    </message>
    <message id="lockScreenUpdate">
        <source>Lock screen: update</source>
        <translation>Tela de bloqueio: atualizar</translation>
    </message>
    <message id="localNetwork">
        <source>Local network</source>
        <translation>Rede local</translation>
    </message>
    <message id="allow">
        <source>Allow</source>
        <translation>Permitir</translation>
    </message>
    <message id="deny">
        <source>Deny</source>
        <translation>Recusar</translation>
    </message>
    <message id="pairedDevices">
        <source>Paired devices</source>
        <translation>Dispositivos emparelhados</translation>
    </message>
    <message id="noDevicesYet">
        <source>No devices yet. In Quorlaven on your iPhone, iPad or Android, tap + and choose “QVP — Quorlaven Host”.</source>
        <translation>Ainda não há dispositivos. No Quorlaven do seu iPhone, iPad ou Android, toque em + e escolha “QVP — Quorlaven Host”.</translation>
    </message>
    <message id="viewingYourScreen">
        <source>Viewing your screen</source>
        <translation>Visualiza a sua tela</translation>
    </message>
    <message id="pairedOn">
        <source>Paired %1</source>
        <translation>Emparelhado em %1</translation>
    </message>
    <message id="disconnect">
        <source>Disconnect</source>
        <translation>Desconectar</translation>
    </message>
    <message id="unpair">
        <source>Unpair</source>
        <translation>Desemparelhar</translation>
    </message>
    <message id="unpairDeviceQuestion">
        <source>Unpair %1?</source>
        <translation>Desemparelhar %1?</translation>
    </message>
    <message id="unpairDeviceExplanation">
        <source>%1 won't be able to connect until it pairs again.</source>
        <translation>%1 só poderá conectar-se após um novo emparelhamento.</translation>
    </message>
    <message id="cancel">
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message id="startAtLogin">
        <source>Start at login</source>
        <translation>Abrir ao iniciar a sessão</translation>
    </message>
    <message id="adminAppsAndPrompts">
        <source>Admin apps and prompts</source>
        <translation>Apps e pedidos de administrador</translation>
    </message>
    <message id="adminAppsExplanation">
        <source>Use admin windows and approve admin prompts from your device. Other apps on this PC could use it too.</source>
        <translation>Permite usar janelas de administrador e aprovar pedidos de administrador a partir do seu dispositivo. Outros programas neste PC também poderiam usar este acesso.</translation>
    </message>
    <message id="versionLabel">
        <source>Version %1</source>
        <translation>Versão %1</translation>
    </message>
    <message id="allowDeviceToConnect">
        <source>Allow %1 to connect?</source>
        <translation>Permitir que %1 se conecte?</translation>
    </message>
    <message id="onlyAllowIfShowsCode">
        <source>Only allow it if %1 shows this code:</source>
        <translation>Permita apenas se %1 mostrar este código:</translation>
    </message>
    <message id="updateAvailable">
        <source>Quorlaven Host %1 is available</source>
        <translation>O Quorlaven Host %1 está disponível</translation>
    </message>
    <message id="updateSourceExplanation">
        <source>The update is downloaded from %1 and installed only if its signature and checksum are correct.</source>
        <translation>A atualização é obtida de %1 e só é instalada se a assinatura e a soma de verificação estiverem corretas.</translation>
    </message>
    <message id="later">
        <source>Later</source>
        <translation>Mais tarde</translation>
    </message>
    <message id="install">
        <source>Install</source>
        <translation>Instalar</translation>
    </message>
    <message id="downloadingUpdate">
        <source>Downloading the update…</source>
        <translation>Download da atualização em curso…</translation>
    </message>
    <message id="upToDate">
        <source>Quorlaven Host is up to date.</source>
        <translation>O Quorlaven Host está atualizado.</translation>
    </message>
    <message id="updateNotVerified">
        <source>The update couldn't be verified, so it wasn't installed. Try again later.</source>
        <translation>Não foi possível verificar a atualização, por isso não foi instalada. Tente novamente mais tarde.</translation>
    </message>
    <message id="openApp">
        <source>Open Quorlaven Host</source>
        <translation>Abrir o Quorlaven Host</translation>
    </message>
    <message id="checkForUpdatesLabel">
        <source>Check for Updates…</source>
        <translation>Verificar atualizações…</translation>
    </message>
    <message id="quitApp">
        <source>Quit Quorlaven Host</source>
        <translation>Sair do Quorlaven Host</translation>
    </message>
    <message id="couldntPair">
        <source>Couldn't pair %1: %2</source>
        <translation>Não foi possível emparelhar %1: %2</translation>
    </message>
    <message id="pairingsKeptInFile">
        <source>Pairings are kept in a file only you can read, because the keyring couldn't take them (%1).</source>
        <translation>Os emparelhamentos são guardados num arquivo que só você pode ler, porque o chaveiro não conseguiu guardá-los (%1).</translation>
    </message>
    <message id="sharingDialogWaiting">
        <source>A device is waiting to see the screen: answer the screen-sharing dialog on this PC.</source>
        <translation>Um dispositivo está à espera de ver o ecrã: responda à caixa de diálogo de partilha de ecrã neste PC.</translation>
    </message>
    <message id="sharingRefused">
        <source>Screen sharing was refused on this PC.</source>
        <translation>A partilha de ecrã foi recusada neste PC.</translation>
    </message>
    <message id="noUpdateServer">
        <source>This build has no update server.</source>
        <translation>Esta compilação não tem servidor de atualizações.</translation>
    </message>
    <message id="couldntCheckForUpdates">
        <source>Couldn't check for updates: %1</source>
        <translation>Não foi possível procurar atualizações: %1</translation>
    </message>
</context>
</TS>
