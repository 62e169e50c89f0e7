<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name></name>
    <message id="ready">
        <source>Ready</source>
        <translation>Listo</translation>
    </message>
    <message id="almostReady">
        <source>Almost ready</source>
        <translation>Casi listo</translation>
    </message>
    <message id="visibleOnNetworkAs">
        <source>Visible on your network as %1</source>
        <translation>Visible en tu red como %1</translation>
    </message>
    <message id="finishSetupBelow">
        <source>Finish setup below to appear on your network</source>
        <translation>Completa la configuración de abajo para aparecer en tu red</translation>
    </message>
    <message id="devicesCantFind">
        <source>Devices can't find this computer on the network (%1); they can still connect by its address.</source>
        <translation>Los dispositivos no encuentran este equipo en la red (%1); aun así, pueden conectarse mediante su dirección.</translation>
    </message>
    <message id="couldntStartHosting">
        <source>Couldn't start hosting: %1</source>
        <translation>No se pudo iniciar el host: %1</translation>
    </message>
    <message id="pairingPaused">
        <source>Pairing is paused for 10 minutes after repeated failed attempts.</source>
        <translation>La vinculación queda en pausa durante 10 minutos tras varios intentos fallidos.</translation>
    </message>
    <message id="setup">
        <source>Setup</source>
        <translation>Configuración</translation>
    </message>
    <message id="lockScreenSetUp">
        <source>Lock screen: see and unlock it from your device</source>
        <translation>Pantalla de bloqueo: verla y desbloquearla desde tu dispositivo</translation>
    </message>
    <message id="lockScreenUpdate">
        <source>Lock screen: update</source>
        <translation>Pantalla de bloqueo: actualizar</translation>
    </message>
    <message id="localNetwork">
        <source>Local network</source>
        <translation>Red local</translation>
    </message>
    <message id="allow">
        <source>Allow</source>
        <translation>Permitir</translation>
    </message>
    <message id="deny">
        <source>Deny</source>
        <translation>Denegar</translation>
    </message>
    <message id="pairedDevices">
        <source>Paired devices</source>
        <translation>Dispositivos vinculados</translation>
    </message>
    <message id="noDevicesYet">
        <source>No devices yet. In Quorlaven on your iPhone, iPad or Android, tap + and choose “QVP — Quorlaven Host”.</source>
        <translation>Aún no hay dispositivos. En la app Quorlaven de tu iPhone, iPad o Android, toca + y elige «QVP — Quorlaven Host».</translation>
    </message>
    <message id="viewingYourScreen">
        <source>Viewing your screen</source>
        <translation>Viendo tu pantalla</translation>
    </message>
    <message id="pairedOn">
        <source>Paired %1</source>
        <translation>Vinculado el %1</translation>
    </message>
    <message id="disconnect">
        <source>Disconnect</source>
        <translation>Desconectar</translation>
    </message>
    <message id="unpair">
        <source>Unpair</source>
        <translation>Desvincular</translation>
    </message>
    <message id="unpairDeviceQuestion">
        <source>Unpair %1?</source>
        <translation>¿Desvincular %1?</translation>
    </message>
    <message id="unpairDeviceExplanation">
        <source>%1 won't be able to connect until it pairs again.</source>
        <translation>%1 no podrá conectarse hasta que se vuelva a vincular.</translation>
    </message>
    <message id="cancel">
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message id="startAtLogin">
        <source>Start at login</source>
        <translation>Abrir al iniciar sesión</translation>
    </message>
    <message id="adminAppsAndPrompts">
        <source>Admin apps and prompts</source>
        <translation>Apps y solicitudes de administrador</translation>
    </message>
    <message id="adminAppsExplanation">
        <source>Use admin windows and approve admin prompts from your device. Other apps on this PC could use it too.</source>
        <translation>Usa ventanas de administrador y aprueba solicitudes de administrador desde tu dispositivo. Otras apps de este equipo también podrían usar este acceso.</translation>
    </message>
    <message id="versionLabel">
        <source>Version %1</source>
        <translation>Versión %1</translation>
    </message>
    <message id="allowDeviceToConnect">
        <source>Allow %1 to connect?</source>
        <translation>¿Permitir que %1 se conecte?</translation>
    </message>
    <message id="onlyAllowIfShowsCode">
        <source>Only allow it if %1 shows this code:</source>
        <translation>Permítelo solo si %1 muestra este código:</translation>
    </message>
    <message id="updateAvailable">
        <source>Quorlaven Host %1 is available</source>
        <translation>Quorlaven Host %1 está disponible</translation>
    </message>
    <message id="updateSourceExplanation">
        <source>The update is downloaded from %1 and installed only if its signature and checksum are correct.</source>
        <translation>La actualización se descarga de %1 y solo se instala si su firma y su suma de comprobación son correctas.</translation>
    </message>
    <message id="later">
        <source>Later</source>
        <translation>Más tarde</translation>
    </message>
    <message id="install">
        <source>Install</source>
        <translation>Instalar</translation>
    </message>
    <message id="downloadingUpdate">
        <source>Downloading the update…</source>
        <translation>Descargando la actualización…</translation>
    </message>
    <message id="upToDate">
        <source>Quorlaven Host is up to date.</source>
        <translation>Quorlaven Host está actualizado.</translation>
    </message>
    <message id="updateNotVerified">
        <source>The update couldn't be verified, so it wasn't installed. Try again later.</source>
        <translation>No se pudo verificar la actualización, así que no se instaló. Vuelve a intentarlo más tarde.</translation>
    </message>
    <message id="openApp">
        <source>Open Quorlaven Host</source>
        <translation>Abrir Quorlaven Host</translation>
    </message>
    <message id="checkForUpdatesLabel">
        <source>Check for Updates…</source>
        <translation>Buscar actualizaciones…</translation>
    </message>
    <message id="quitApp">
        <source>Quit Quorlaven Host</source>
        <translation>Salir de Quorlaven Host</translation>
    </message>
    <message id="couldntPair">
        <source>Couldn't pair %1: %2</source>
        <translation>No se pudo vincular %1: %2</translation>
    </message>
    <message id="pairingsKeptInFile">
        <source>Pairings are kept in a file only you can read, because the keyring couldn't take them (%1).</source>
        <translation>Las vinculaciones se guardan en un archivo que solo tú puedes leer, porque el llavero no pudo guardarlas (%1).</translation>
    </message>
    <message id="sharingDialogWaiting">
        <source>A device is waiting to see the screen: answer the screen-sharing dialog on this PC.</source>
        <translation>Un dispositivo espera ver la pantalla: responde al cuadro de diálogo para compartir pantalla en este PC.</translation>
    </message>
    <message id="sharingRefused">
        <source>Screen sharing was refused on this PC.</source>
        <translation>Se rechazó compartir la pantalla en este PC.</translation>
    </message>
    <message id="noUpdateServer">
        <source>This build has no update server.</source>
        <translation>Esta compilación no tiene servidor de actualizaciones.</translation>
    </message>
    <message id="couldntCheckForUpdates">
        <source>Couldn't check for updates: %1</source>
        <translation>No se pudieron buscar actualizaciones: %1</translation>
    </message>
</context>
</TS>
