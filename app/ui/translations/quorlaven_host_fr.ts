<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name></name>
    <message id="ready">
        <source>Ready</source>
        <translation>Prêt</translation>
    </message>
    <message id="almostReady">
        <source>Almost ready</source>
        <translation>Presque prêt</translation>
    </message>
    <message id="visibleOnNetworkAs">
        <source>Visible on your network as %1</source>
        <translation>Visible sur votre réseau sous le nom %1</translation>
    </message>
    <message id="finishSetupBelow">
        <source>Finish setup below to appear on your network</source>
        <translation>Terminez la configuration ci-dessous pour apparaître sur votre réseau</translation>
    </message>
    <message id="devicesCantFind">
        <source>Devices can't find this computer on the network (%1); they can still connect by its address.</source>
        <translation>Les appareils ne trouvent pas cet ordinateur sur le réseau (%1) ; ils peuvent néanmoins s'y connecter à l'aide de son adresse.</translation>
    </message>
    <message id="couldntStartHosting">
        <source>Couldn't start hosting: %1</source>
        <translation>Impossible de démarrer l'hôte : %1</translation>
    </message>
    <message id="pairingPaused">
        <source>Pairing is paused for 10 minutes after repeated failed attempts.</source>
        <translation>L'association est suspendue pendant 10 minutes après plusieurs tentatives infructueuses.</translation>
    </message>
    <message id="setup">
        <source>Setup</source>
        <translation>Configuration</translation>
    </message>
    <message id="lockScreenSetUp">
        <source>Lock screen: see and unlock it from your device</source>
        <translation>Écran de verrouillage : le voir et le déverrouiller depuis votre appareil</translation>
    </message>
    <message id="lockScreenUpdate">
        <source>Lock screen: update</source>
        <translation>Écran de verrouillage : mettre à jour</translation>
    </message>
    <message id="localNetwork">
        <source>Local network</source>
        <translation>Réseau local</translation>
    </message>
    <message id="allow">
        <source>Allow</source>
        <translation>Autoriser</translation>
    </message>
    <message id="deny">
        <source>Deny</source>
        <translation>Refuser</translation>
    </message>
    <message id="pairedDevices">
        <source>Paired devices</source>
        <translation>Appareils associés</translation>
    </message>
    <message id="noDevicesYet">
        <source>No devices yet. In Quorlaven on your iPhone, iPad or Android, tap + and choose “QVP — Quorlaven Host”.</source>
        <translation>Aucun appareil pour l'instant. Dans Quorlaven sur votre iPhone, iPad ou appareil Android, appuyez sur + et choisissez « QVP — Quorlaven Host ».</translation>
    </message>
    <message id="viewingYourScreen">
        <source>Viewing your screen</source>
        <translation>Visualise votre écran</translation>
    </message>
    <message id="pairedOn">
        <source>Paired %1</source>
        <translation>Associé le %1</translation>
    </message>
    <message id="disconnect">
        <source>Disconnect</source>
        <translation>Déconnecter</translation>
    </message>
    <message id="unpair">
        <source>Unpair</source>
        <translation>Dissocier</translation>
    </message>
    <message id="unpairDeviceQuestion">
        <source>Unpair %1?</source>
        <translation>Dissocier %1 ?</translation>
    </message>
    <message id="unpairDeviceExplanation">
        <source>%1 won't be able to connect until it pairs again.</source>
        <translation>%1 ne pourra plus se connecter avant une nouvelle association.</translation>
    </message>
    <message id="cancel">
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message id="startAtLogin">
        <source>Start at login</source>
        <translation>Lancer à l'ouverture de session</translation>
    </message>
    <message id="adminAppsAndPrompts">
        <source>Admin apps and prompts</source>
        <translation>Applications et demandes administrateur</translation>
    </message>
    <message id="adminAppsExplanation">
        <source>Use admin windows and approve admin prompts from your device. Other apps on this PC could use it too.</source>
        <translation>Utilisez les fenêtres administrateur et approuvez les demandes administrateur depuis votre appareil. D'autres applications de ce PC pourraient aussi se servir de cet accès.</translation>
    </message>
    <message id="versionLabel">
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message id="allowDeviceToConnect">
        <source>Allow %1 to connect?</source>
        <translation>Autoriser %1 à se connecter ?</translation>
    </message>
    <message id="onlyAllowIfShowsCode">
        <source>Only allow it if %1 shows this code:</source>
        <translation>N'autorisez la connexion que si %1 affiche ce code :</translation>
    </message>
    <message id="updateAvailable">
        <source>Quorlaven Host %1 is available</source>
        <translation>Quorlaven Host %1 est disponible</translation>
    </message>
    <message id="updateSourceExplanation">
        <source>The update is downloaded from %1 and installed only if its signature and checksum are correct.</source>
        <translation>La mise à jour est téléchargée depuis %1 et n'est installée que si sa signature et sa somme de contrôle sont correctes.</translation>
    </message>
    <message id="later">
        <source>Later</source>
        <translation>Plus tard</translation>
    </message>
    <message id="install">
        <source>Install</source>
        <translation>Installer</translation>
    </message>
    <message id="downloadingUpdate">
        <source>Downloading the update…</source>
        <translation>Téléchargement de la mise à jour…</translation>
    </message>
    <message id="upToDate">
        <source>Quorlaven Host is up to date.</source>
        <translation>Quorlaven Host est à jour.</translation>
    </message>
    <message id="updateNotVerified">
        <source>The update couldn't be verified, so it wasn't installed. Try again later.</source>
        <translation>La mise à jour n'a pas pu être vérifiée et n'a donc pas été installée. Réessayez plus tard.</translation>
    </message>
    <message id="openApp">
        <source>Open Quorlaven Host</source>
        <translation>Ouvrir Quorlaven Host</translation>
    </message>
    <message id="checkForUpdatesLabel">
        <source>Check for Updates…</source>
        <translation>Rechercher des mises à jour…</translation>
    </message>
    <message id="quitApp">
        <source>Quit Quorlaven Host</source>
        <translation>Quitter Quorlaven Host</translation>
    </message>
    <message id="couldntPair">
        <source>Couldn't pair %1: %2</source>
        <translation>Impossible d'associer %1 : %2</translation>
    </message>
    <message id="pairingsKeptInFile">
        <source>Pairings are kept in a file only you can read, because the keyring couldn't take them (%1).</source>
        <translation>Les associations sont conservées dans un fichier que vous seul pouvez lire, car le trousseau n'a pas pu les enregistrer (%1).</translation>
    </message>
    <message id="sharingDialogWaiting">
        <source>A device is waiting to see the screen: answer the screen-sharing dialog on this PC.</source>
        <translation>Un appareil attend de voir l’écran : répondez à la boîte de dialogue de partage d’écran sur ce PC.</translation>
    </message>
    <message id="sharingRefused">
        <source>Screen sharing was refused on this PC.</source>
        <translation>Le partage d’écran a été refusé sur ce PC.</translation>
    </message>
    <message id="noUpdateServer">
        <source>This build has no update server.</source>
        <translation>Cette version n'a pas de serveur de mises à jour.</translation>
    </message>
    <message id="couldntCheckForUpdates">
        <source>Couldn't check for updates: %1</source>
        <translation>Impossible de rechercher des mises à jour : %1</translation>
    </message>
</context>
</TS>
