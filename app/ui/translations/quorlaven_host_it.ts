<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it">
<context>
    <name></name>
    <message id="ready">
        <source>Ready</source>
        <translation>Pronto</translation>
    </message>
    <message id="almostReady">
        <source>Almost ready</source>
        <translation>Quasi pronto</translation>
    </message>
    <message id="visibleOnNetworkAs">
        <source>Visible on your network as %1</source>
        <translation>Visibile sulla rete come %1</translation>
    </message>
    <message id="finishSetupBelow">
        <source>Finish setup below to appear on your network</source>
        <translation>Completa la configurazione qui sotto per essere visibile sulla rete</translation>
    </message>
    <message id="devicesCantFind">
        <source>Devices can't find this computer on the network (%1); they can still connect by its address.</source>
        <translation>I dispositivi non riescono a trovare questo computer sulla rete (%1); possono comunque connettersi tramite il suo indirizzo.</translation>
    </message>
    <message id="couldntStartHosting">
        <source>Couldn't start hosting: %1</source>
        <translation>Impossibile avviare l'host: %1</translation>
    </message>
    <message id="pairingPaused">
        <source>Pairing is paused for 10 minutes after repeated failed attempts.</source>
        <translation>L'associazione è sospesa per 10 minuti dopo ripetuti tentativi non riusciti.</translation>
    </message>
    <message id="setup">
        <source>Setup</source>
        <translation>Configurazione</translation>
    </message>
    <message id="lockScreenSetUp">
        <source>Lock screen: see and unlock it from your device</source>
        <translation>Schermata di blocco: visualizzala e sbloccala dal tuo dispositivo</translation>
    </message>
    <message id="lockScreenUpdate">
        <source>Lock screen: update</source>
        <translation>Schermata di blocco: aggiorna</translation>
    </message>
    <message id="localNetwork">
        <source>Local network</source>
        <translation>Rete locale</translation>
    </message>
    <message id="allow">
        <source>Allow</source>
        <translation>Consenti</translation>
    </message>
    <message id="deny">
        <source>Deny</source>
        <translation>Rifiuta</translation>
    </message>
    <message id="pairedDevices">
        <source>Paired devices</source>
        <translation>Dispositivi associati</translation>
    </message>
    <message id="noDevicesYet">
        <source>No devices yet. In Quorlaven on your iPhone, iPad or Android, tap + and choose “QVP — Quorlaven Host”.</source>
        <translation>Ancora nessun dispositivo. Nell'app Quorlaven sul tuo iPhone, iPad o Android, tocca + e scegli «QVP — Quorlaven Host».</translation>
    </message>
    <message id="viewingYourScreen">
        <source>Viewing your screen</source>
        <translation>Sta visualizzando il tuo schermo</translation>
    </message>
    <message id="pairedOn">
        <source>Paired %1</source>
        <translation>Associato in data %1</translation>
    </message>
    <message id="disconnect">
        <source>Disconnect</source>
        <translation>Disconnetti</translation>
    </message>
    <message id="unpair">
        <source>Unpair</source>
        <translation>Dissocia</translation>
    </message>
    <message id="unpairDeviceQuestion">
        <source>Unpair %1?</source>
        <translation>Dissociare %1?</translation>
    </message>
    <message id="unpairDeviceExplanation">
        <source>%1 won't be able to connect until it pairs again.</source>
        <translation>%1 non potrà connettersi fino a una nuova associazione.</translation>
    </message>
    <message id="cancel">
        <source>Cancel</source>
        <translation>Annulla</translation>
    </message>
    <message id="startAtLogin">
        <source>Start at login</source>
        <translation>Avvia all'accesso</translation>
    </message>
    <message id="adminAppsAndPrompts">
        <source>Admin apps and prompts</source>
        <translation>App e richieste di amministratore</translation>
    </message>
    <message id="adminAppsExplanation">
        <source>Use admin windows and approve admin prompts from your device. Other apps on this PC could use it too.</source>
        <translation>Usa le finestre di amministratore e approva le richieste di amministratore dal tuo dispositivo. Anche altre app su questo PC potrebbero sfruttare questo accesso.</translation>
    </message>
    <message id="versionLabel">
        <source>Version %1</source>
        <translation>Versione %1</translation>
    </message>
    <message id="allowDeviceToConnect">
        <source>Allow %1 to connect?</source>
        <translation>Consentire a %1 di connettersi?</translation>
    </message>
    <message id="onlyAllowIfShowsCode">
        <source>Only allow it if %1 shows this code:</source>
        <translation>Consenti solo se %1 mostra questo codice:</translation>
    </message>
    <message id="updateAvailable">
        <source>Quorlaven Host %1 is available</source>
        <translation>È disponibile Quorlaven Host %1</translation>
    </message>
    <message id="updateSourceExplanation">
        <source>The update is downloaded from %1 and installed only if its signature and checksum are correct.</source>
        <translation>L'aggiornamento viene scaricato da %1 e installato solo se la firma e il checksum sono corretti.</translation>
    </message>
    <message id="later">
        <source>Later</source>
        <translation>Più tardi</translation>
    </message>
    <message id="install">
        <source>Install</source>
        <translation>Installa</translation>
    </message>
    <message id="downloadingUpdate">
        <source>Downloading the update…</source>
        <translation>Download dell'aggiornamento in corso…</translation>
    </message>
    <message id="upToDate">
        <source>Quorlaven Host is up to date.</source>
        <translation>Quorlaven Host è aggiornato.</translation>
    </message>
    <message id="updateNotVerified">
        <source>The update couldn't be verified, so it wasn't installed. Try again later.</source>
        <translation>Non è stato possibile verificare l'aggiornamento, quindi non è stato installato. Riprova più tardi.</translation>
    </message>
    <message id="openApp">
        <source>Open Quorlaven Host</source>
        <translation>Apri Quorlaven Host</translation>
    </message>
    <message id="checkForUpdatesLabel">
        <source>Check for Updates…</source>
        <translation>Controlla aggiornamenti…</translation>
    </message>
    <message id="quitApp">
        <source>Quit Quorlaven Host</source>
        <translation>Esci da Quorlaven Host</translation>
    </message>
    <message id="couldntPair">
        <source>Couldn't pair %1: %2</source>
        <translation>Impossibile associare %1: %2</translation>
    </message>
    <message id="pairingsKeptInFile">
        <source>Pairings are kept in a file only you can read, because the keyring couldn't take them (%1).</source>
        <translation>Le associazioni sono salvate in un file che solo tu puoi leggere, perché il portachiavi non ha potuto conservarle (%1).</translation>
    </message>
    <message id="sharingDialogWaiting">
        <source>A device is waiting to see the screen: answer the screen-sharing dialog on this PC.</source>
        <translation>Un dispositivo attende di vedere lo schermo: rispondi alla finestra di condivisione dello schermo su questo PC.</translation>
    </message>
    <message id="sharingRefused">
        <source>Screen sharing was refused on this PC.</source>
        <translation>La condivisione dello schermo è stata rifiutata su questo PC.</translation>
    </message>
    <message id="noUpdateServer">
        <source>This build has no update server.</source>
        <translation>Questa build non ha un server di aggiornamento.</translation>
    </message>
    <message id="couldntCheckForUpdates">
        <source>Couldn't check for updates: %1</source>
        <translation>Impossibile cercare aggiornamenti: %1</translation>
    </message>
</context>
</TS>
