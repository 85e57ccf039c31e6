<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;h2&gt;%1 Sync Client %2&lt;/h2&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check For Updates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AccountCardButtons</name>
    <message>
        <source>Account settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Account settings of %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log out of %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log in to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove the account %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Removing the account...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Removing...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AccountManager</name>
    <message>
        <source>failed to open account database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Authorization expired, please re-login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to remove local repos sync token: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to get repo sync information from server: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AccountSettingsDialog</name>
    <message>
        <source>Account Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Email</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter the server address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a valid server address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to save the changes: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to save account information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Successfully updated current account information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>When the server of this account has moved to a new address, enter the new address here. The account and the libraries synced from it follow the server there.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AccountView</name>
    <message>
        <source>not logged in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Account settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add an account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>click to open the website</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>pro version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to unsync libraries of this account: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;b&gt;%1&lt;/b&gt; on %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove the account %1 from this computer?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its libraries stop syncing here. The account on the server is not affected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log out of %1?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its libraries stop syncing until you log in again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Accounts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open the server in the browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open the cloud file browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sync errors</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open the set-up wizard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Removing the account...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AccountsTab</name>
    <message>
        <source>Add an account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No accounts yet. Add one with the button below.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Accounts</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AccountsTableModel</name>
    <message>
        <source>Logged out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2 used</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 used</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ActivitiesTab</name>
    <message>
        <source>File Activities are only supported in %1 Server Professional Edition.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to get actvities information. Please %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Activities</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ApiError</name>
    <message>
        <source>Network Error: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SSL Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The storage quota has been used up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parse json Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server answered with error %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AutoUpdateManager</name>
    <message>
        <source>&quot;%1&quot; was changed on the server after your copy was made. Replace the server&apos;s version with your copy?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server&apos;s version of &quot;%1&quot; could not be checked. Replace it with your copy?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload Failure: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file is locked by %1, please try again later</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File &quot;%1&quot;
failed to upload.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload Success</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File &quot;%1&quot;
uploaded successfully.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AvatarService</name>
    <message>
        <source>Failed to create avatars folder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BrowserSearch</name>
    <message>
        <source>The search failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BrowserTransfers</name>
    <message>
        <source>Permission Error!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Library/Folder not found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Authorization expired</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File size exceeds limit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number of file exceeds limit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>These files were not uploaded, since they are not in the same folder as the first file: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to upload file %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File &quot;%1&quot; haven&apos;t been synced</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to open file &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to download file: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to overwrite the existing file &quot;%1&quot;?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to save file &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CertsManager</name>
    <message>
        <source>failed to open certs database</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CheckRepoRootDirPermDialog</name>
    <message>
        <source>Checking Permission</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ChooseOfficeDialog</name>
    <message>
        <source>How would you like to open the file?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose your preferred default action</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note:
The choice can be changed later at any time in the settings (Advanced).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open an office document</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>- %1: choose when you open a document</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>- %1: open it in the server&apos;s online office</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>- %1: open it with your office program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ask each time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Online office</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Office on this computer</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CloneTask</name>
    <message>
        <source>initializing...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>checking server info...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>connecting server...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>indexing files...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Creating folder...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Merge file changes...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Canceling</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Canceled</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CloneTasksDialog</name>
    <message>
        <source>Download tasks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No download tasks right now.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove the finished tasks from the list</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CloneTasksTableModel</name>
    <message>
        <source>Library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CloneTasksTableView</name>
    <message>
        <source>Cancel this task</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cancel this task</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove this task</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to cancel this task:

 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to remove this task:

 %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CloudView</name>
    <message>
        <source>Minimize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select local folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download tasks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Starred</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Activities</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Directories</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Accounts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please Choose a folder to sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>some servers not connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>all servers connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no server connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Storage used</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current download rate: shows the download tasks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading at %1, uploading at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server status: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current upload rate</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Configurator</name>
    <message>
        <source>it is not an absolute path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is the home folder, the root folder or a folder that holds the home folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it holds other files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The data folder &quot;%1&quot; cannot be used: %2. Name an empty folder or the client&apos;s own data folder in %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>failed to read %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to create preconfigure directory &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error when creating the configuration folder %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CreateRepoDialog</name>
    <message>
        <source>Create a library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select folder for upload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder %1 does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter the name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter the password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Passwords don&apos;t match</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File changes on network drives may not be synced automatically. You can set sync intervals to enable periodic sync. Do you want to sync with this folder?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Creating...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Creating a library with encryption version less than 2 is not supported</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to generate encryption key for this library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to add download task:
 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to create library on the server:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a local folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload and synchronize local folders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ClearFolderButton</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Encrypted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password confirm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select another folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Selected local folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter a name for the new library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name the new library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please choose a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please choose the folder to sync</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CustomInputDialog</name>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DaemonManager</name>
    <message>
        <source>%1 cannot start: the folder %2 is missing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 client failed to initialize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 exited unexpectedly</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DaemonRepoRecords</name>
    <message>
        <source>the daemon is not running</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DataManager</name>
    <message>
        <source>Another copy or move operation is in progress. Please wait until it finishes.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DefaultLibraryWatch</name>
    <message>
        <source>The download of the default library has not started.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sync service does not answer, the download of the default library cannot be followed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error when downloading the default library: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The download of the default library was canceled.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DesktopOpen</name>
    <message>
        <source>No web browser could be opened for this page.
Set a default browser on your desktop, or open %1 in a browser yourself.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No file manager could open the folder &quot;%1&quot;.
Set a default file manager on your desktop, or open the folder yourself.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DownloadRepoDialog</name>
    <message>
        <source>Sync folder &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sync library &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please choose the folder to sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your organization disables putting a library outside %1 folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library name &quot;%1&quot; cannot be used as a folder name in %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conflicting with existing file &quot;%1&quot;, please choose a different folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conflicting with existing library &quot;%1&quot;, please choose a different folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; already exists. &lt;br/&gt;Are you sure to sync with it (contents will be merged)?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click No to sync with a new folder instead</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to find an alternative folder name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File changes on network drives may not be synced automatically. You can set sync intervals to enable periodic sync. Do you want to sync with this folder?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library name &quot;%1&quot; cannot be used as a folder name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to add download task:
 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to get repo download information:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frame</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a local folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>abcdefghijklmnopqrstu x</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download and synchronize a library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Selected local folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drop a folder to sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set-up wizard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please choose a folder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DrovEvent</name>
    <message>
        <source>Created library &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deleted library &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DrovikApiClient</name>
    <message>
        <source>Insecure redirect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;b&gt;Warning:&lt;/b&gt; The ssl certificate of this server is not trusted, proceed anyway?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DrovikApplet</name>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>failed to access %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>failed to save client id</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to initialize log: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>failed to initialize</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DrovikLinkDialog</name>
    <message>
        <source>Internal Link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy to clipboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Desktop Access Link:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DrovikRpcClient</name>
    <message>
        <source>Unknown error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>uploading file list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>internal error: failed to connect to daemon</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DrovikTrayIcon</name>
    <message numerus="yes">
        <source>%n more notifications</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Open %1 &amp;folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>open %1 folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open &amp;logs folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>open %1 log folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show file sync errors</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the application&apos;s About box</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Online help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>open %1 online help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Dark theme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to fix sync status icons for Explorer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Successfully fixed sync status icons for Explorer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show &amp;main window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Repair explorer extension</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show file sync &amp;errors</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable a&amp;uto sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable a&amp;uto sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lig&amp;ht theme</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventDetailsDialog</name>
    <message>
        <source>Failed to get the changes of this commit.&lt;br/&gt;Please %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changed files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modification details</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EventDetailsListView</name>
    <message>
        <source>&amp;Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open &amp;parent folder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileBrowserAdvanceSearch</name>
    <message>
        <source>Location</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search in all directories</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search only in the current directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search only in the current folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recent changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All file types</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User file types</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Document</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Markdown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close the advanced search</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileBrowserController</name>
    <message>
        <source>Create folder failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lock file failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create library failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid folder name!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The name &quot;%1&quot; is already taken.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid name!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you really want to delete library &quot;%1&quot;?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you really want to delete &quot;%1&quot;?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you really want to delete &quot;%1&quot; and 1 other item?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you really want to delete &quot;%1&quot; and %2 other items?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot paste files from the same folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot paste the folder to its subfolder</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n folder(s) moved</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) moved</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>%1/%2 moved</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n folder(s)</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n file(s)</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>The server did not answer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to create cache folder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileBrowserDialog</name>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Forward</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Home</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>List mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Medium mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Large mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Own directories</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shared with groups</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shared with me</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Advanced search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You don&apos;t have permission to upload files to this library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload a directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to get files information&lt;br/&gt;Please %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This folder is empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to login: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The document opens in your web browser.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to open the document in your web browser.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a file to upload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a directory to upload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You do not have permission to upload to this folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File already exists</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>already exists, Do you like to overwrite it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a file to update %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter name of file to save to...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter the path of the folder you want to save to...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search results</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileBrowserProgressDialog</name>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;span style=&quot;color: #42D75F&quot;&gt;Uploading&lt;/span&gt; %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;span style=&quot;color: #42D75F&quot;&gt;Downloading&lt;/span&gt; %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to upload file &quot;%1&quot;, do you want to retry?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Abort</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileBrowserSearchModel</name>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last Modified</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileBrowserSearchView</name>
    <message>
        <source>&amp;Show in folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show in folder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileDownloadHelper</name>
    <message>
        <source>File &quot;%1&quot; doesn&apos;t exist in &quot;%2&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to download item &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 couldn&apos;t find an application to open file %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileDownloadTask</name>
    <message>
        <source>Invalid file path</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileNetworkTask</name>
    <message>
        <source>Operation canceled</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileRangeDevice</name>
    <message>
        <source>The file was changed during the upload</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileServerTask</name>
    <message>
        <source>task cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server redirected the transfer to an insecure address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The uploaded file exceeds the size limit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The storage quota has been used up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Internal Server Error</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileTableModel</name>
    <message>
        <source>locked by %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last Modified</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modifier</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileTableView</name>
    <message>
        <source>This feature is available in pro version only
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry Upload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete Local Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Local Version Save As...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Save As...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alt+S</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Rename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alt+R</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share Link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alt+G</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Generate Upload Link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alt+L</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share to User</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share to Group</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Generate Internal Link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alt+E</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alt+U</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cu&amp;t</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Canc&amp;el Download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alt+C</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Download and synchronize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Sync with existing folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Lock</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Local Cache Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Un&amp;lock</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Save As To...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to remove readonly files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File/Folder has been copied.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to move readonly files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File/Folder has been cut.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileUploadDirectoryTask</name>
    <message>
        <source>This folder cannot be uploaded</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GetFileTask</name>
    <message>
        <source>Invalid characters in file path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid file path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to create folders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to create temporary files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to write file to disk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The download ended before the whole file arrived</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to move file</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>InitDrovikDialog</name>
    <message>
        <source>The folder %1 does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to create the folder %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to create folder %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please choose a folder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>InitVirtualDriveDialog</name>
    <message>
        <source>%1 organizes files by libraries.&lt;br/&gt;Do you like to download your default library?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Looking for the default library...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to get the library list:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Creating the default library...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to create default library:

The server version must be 2.1 or higher to support this.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to create default library:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 organizes files by libraries.\nDo you like to download your default library?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finish</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run in background</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download the default library</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LibrarySetupService</name>
    <message>
        <source>The server did not name the library to sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No folder was chosen for the library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a full folder path</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LinkOpeners</name>
    <message>
        <source>Failed to get internal link: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>failed to get share link: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to get upload link: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LinkSection</name>
    <message>
        <source>Failed to get the link: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The passwords do not match</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter a password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter expire days count</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The expire days must be between 1 and %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to change the link&apos;s permission: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to create the link:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to delete the link:
%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LoadMoreButton</name>
    <message>
        <source>load more</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LocalRepo</name>
    <message>
        <source>synchronized</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>indexing files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sync initializing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>downloading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>uploading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sync merging</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>waiting for sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>server not connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>server authenticating</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>auto sync is turned off</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LogDirUploader</name>
    <message>
        <source>No log upload link is configured.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The log upload link must be an https address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload log files failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>These log files will be sent to %1 for support. Lines that may hold passwords or tokens were removed from them. Send them?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload log files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Successfully uploaded log files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Permission Error!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Library/Folder not found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Authorization expired</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload log files failed :%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LogUploadProgressDialog</name>
    <message>
        <source>Compressing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LoginDialog</name>
    <message>
        <source>Add an account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Single sign-on did not finish in time. Please try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Re-login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>e.g. https://files.example.com</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter the server address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a valid server address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter the username</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter the password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter the computer name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter the 2FA token</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 does not use an encrypted connection (http). Your password and your files would travel readable by anyone on the network. Log in anyway?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logging in...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Username or e-mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enterprise login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Computer name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter the 2FA token from your app</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remeber device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Single Sign On</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 Server Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server address must not be empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a valid server address. It has to start with &apos;https://&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sign-on page cannot be shown in this window. You will sign in with your web browser instead.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to get server info. Please check the server address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to get client sso link.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SSO login failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to get client sso status.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Two-factor code, digit %1 of 6</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No web browser could be opened to sign in.
Copy the sign-in link, paste it into a web browser&apos;s address bar and sign in there. The link is good for this sign-in only; keep it to yourself.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The name of this computer, e.g. Jane&apos;s laptop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log in automatically</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log in</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LoginFlow</name>
    <message>
        <source>You have entered an invalid 2FA token</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Network Error:
 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incorrect email or password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logging in too frequently, please wait a minute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Internal Server Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to login: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LogoutView</name>
    <message>
        <source>Add an account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 on %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You are logged out of %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log in again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No account is set up yet.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MessagePoller</name>
    <message>
        <source>&quot;%1&quot; is synchronized</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files uploaded to &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder for library %1 is removed or moved. The library is unsynced.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deleted &quot;%1&quot; and %2 more files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to sync file %1
File is locked by other application. This file will be updated when you close the application.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to sync folder %1
Some file in this folder is locked by other application. This folder will be updated when you close the application.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to sync file %1
File is locked by another user. Update to this file is not uploaded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to sync %1
File path contains invalid characters. It is not synced to this computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to index file %1
Please check file permission and disk space.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to sync %1
File path is ended with space or period and cannot be created on Windows.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update to file %1 is denied by folder permission setting.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Syncing is denied by cloud-only permission settings %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Updates in read-only library %1 will not be uploaded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Concurrent updates to file. File %1 is saved as conflict file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder %1 is moved to drovik-recycle-bin folder since it contains not-yet uploaded files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to sync %1
The name is not valid on Windows. It is not synced to this computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Library cannot be synced since it has too many files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for confirmation to delete files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files cannot be uploaded to this library due to file number limit settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to download file %1. Please check disk space or folder permissions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Path has character case conflict with existing file or folder. Will not be downloaded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The encryption key of this library is corrupted. Please create a new library and upload files again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to delete files in library &quot;%1&quot;?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NoFileBrowser</name>
    <message>
        <source>Unable to open file &quot;%1&quot; from nonexistent library &quot;%2&quot;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NoLockDialogs</name>
    <message>
        <source>file locking is not available</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to get lock information for file &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NoShareDialogs</name>
    <message>
        <source>Failed to get internal link: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>failed to get share link: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to get upload link: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OfflineNote</name>
    <message>
        <source>&lt;b&gt;Offline&lt;/b&gt; — the folder could not be listed: %1 It is shown as last listed at %2. &lt;a href=&quot;#&quot;&gt;%3&lt;/a&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try again</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OpenLocalHelper</name>
    <message>
        <source>File &quot;%1&quot; doesn&apos;t exist in &quot;%2&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The link to &quot;%1&quot; leads outside the library&apos;s folder and was not opened.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 couldn&apos;t find an application to open file %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PasswordEdit</name>
    <message>
        <source>Show or hide the password</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PostFileTask</name>
    <message>
        <source>File does not exist</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PrivateShareDialog</name>
    <message>
        <source>Share %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter the group name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter user name or email address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User name or email address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Group name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share To:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Permission:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read-Write</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read-Only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>%1 Client is already running</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 Client is still running; close it and try again. Nothing was removed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no display to ask on; the settings and data of %1 Client stay.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;p style=&quot;color:blue&quot;&gt;You are up to date!&lt;/p&gt;&lt;p style=&quot;margin-left: 20px&quot;&gt;zelvora client %1 is currently the newest version available.&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>failed to open file cache database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Permission Error!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Authorization expired</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File size exceeds limit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number of file exceeds limit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>pending</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A new version of %1 client is available. Please update it with your system&apos;s package manager.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to open file &quot;%1&quot; from nonexistent library &quot;%2&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; lies outside the folder of library &quot;%2&quot; and was not opened.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cloud File Browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The path &quot;%1&quot; conflicts with system path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The path &quot;%1&quot; conflicts with an existing library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Library name contains invalid characters such as &apos;:&apos;, &apos;*&apos;, &apos;|&apos;, &apos;?&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sync service is not available</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>copy failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>What to do if there are errors in the metadata:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1. Disconnect synchronization.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2. Rename the local folder, e.g., MyData -&gt; MyData-old</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>6. Compare the number of files between the old and new local folders and check whether the most recently updated files are up to date in the new local folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to overwrite %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to copy symbolic link %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to copy %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The %1 does not exist.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The selected target path points to a file, not a folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to create %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The selected configuration directory already contains %1. Please choose an empty target location.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to update %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The client was switched to the new configuration directory, but the old directories couldn&apos;t be removed automatically.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is now at %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The partial copy %1 could not be removed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 day ago</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 days ago</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 hour ago</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 hours ago</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Just now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 minute ago</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 minutes ago</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File is locked by another application</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder is locked by another application</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File is locked by another user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Path is invalid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error when indexing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Path ends with space or period character</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Path contains invalid characters like &apos;|&apos; or &apos;:&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update to file denied by folder permission setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Syncing is denied by cloud-only permission settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Created or updated a file in a non-writable library or folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Permission denied on server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do not have write permission to the library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Storage quota full</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Network error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot resolve proxy address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot resolve server address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot connect to server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to establish secure connection. Please check server SSL certificate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data transfer was interrupted. Please check network or firewall</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data transfer timed out. Please check network or firewall</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unhandled http redirect from server. Please check server cofiguration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Internal data corrupt on the client. Please try to resync the library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to write data on the client. Please check disk space or folder permissions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Library deleted on server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Library damaged on server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not enough memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Concurrent updates to file. File is saved as conflict file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A folder that may contain not-yet-uploaded files is moved to drovik-recycle-bin folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Library cannot be synced since it has too many files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for confirmation to delete files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files cannot be uploaded to this library due to file number limit settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to download file. Please check disk space or folder permissions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to upload file blocks. Please check network or firewall</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Path has character case conflict with existing file or folder. Will not be downloaded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Syncing is stopped by logout. Please re-sync the library if needed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Metadata corrupted, click here for more information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File is locked by another application. Right click and choose &quot;Show sync errors&quot; to find details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error when indexing. Right click and choose &quot;Show sync errors&quot; to find details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Path ends with space or period character. Right click and choose &quot;Show sync errors&quot; to find details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Path contains invalid characters like &apos;|&apos; or &apos;:&apos;. Right click and choose &quot;Show sync errors&quot; to find details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Created or updated a file in a non-writable library or folder. Right click and choose &quot;Show sync errors&quot; to find details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A folder that may contain not-yet-uploaded files is moved to drovik-recycle-bin folder. Right click and choose &quot;Show sync errors&quot; to find details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to download file. Please check disk space or folder permissions. Right click and choose &quot;Show sync errors&quot; to find details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Path has character case conflict with existing file or folder. Will not be downloaded. Right click and choose &quot;Show sync errors&quot; to find details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>5. Upload the newly downloaded folder to the cloud and synchronize it (set-up wizard, option 1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server is missing data this library&apos;s upload relies on; the upload will be tried again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3. Download the library again into a new folder (set-up wizard, option 2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4. Disconnect synchronization again and delete the library.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QRDialog</name>
    <message>
        <source>The QR code has been copied to the clipboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy the QR code to the clipboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>QR code</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ReliablePostFileTask</name>
    <message>
        <source>File does not exist</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RepoActions</name>
    <message>
        <source>Do you really want to delete library &quot;%1&quot;?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to leave the share &quot;%1&quot;?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Leaving share failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure to unsync the library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to unsync library &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to resync library &quot;%1&quot;: the server does not list it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure to resync the library &quot;%1&quot;?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sync Interval</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sync Interval (In seconds):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to cancel this task:

 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The download has been canceled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;div style=&quot;text-align:center;margin-bottom:10px;&quot;&gt;The sync client must be restarted.&lt;/div&gt;&lt;div style=&quot;text-align:center;margin-top:10px;&quot;&gt;Restart now?&lt;/div&gt;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RepoDetailDialog</name>
    <message>
        <source>Library &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Owner:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last Modified:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Local Path:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sync Interval:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>every %1 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This library is not downloaded yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RepoDrop</name>
    <message>
        <source>The sync service is not answering. Please try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to overwrite file &quot;%1&quot; with itself</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure to overwrite the file &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to upload file: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RepoItemDelegate</name>
    <message>
        <source>The library list could not be updated: this library is shown as last listed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last known · %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RepoService</name>
    <message>
        <source>Library &quot;%1&quot; is no longer synced: you cannot access it on the server any more.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RepoTreeModel</name>
    <message>
        <source>Recently Updated</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Personal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sub Libraries</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shared</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shared with all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Group</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Synced Libraries</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sync initializing</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RepoTreeView</name>
    <message>
        <source>Show &amp;details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show details of this library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download and synchronize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sync with existing folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start setup wizard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sync &amp;now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sync this library immediately</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Cancel download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel download of this library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Open local folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>open local folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Unsync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unsync this library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable auto sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;View on cloud</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>view this library on drovweb</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share this library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Open cloud file browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>open this library in embedded Cloud File Browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete this library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Leave share</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>leave share</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Resync this library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unsync and resync this library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set sync &amp;Interval</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>set sync interval for this library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ignore metadata error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop showing metadata corruption warnings for this library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recheck metadata</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan library files again for metadata issues</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable auto sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You do not have permission to upload to this folder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RepoWindows</name>
    <message>
        <source>Failed to download library &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This window is not available in this version.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ReposTab</name>
    <message>
        <source>Failed to get libraries information&lt;br/&gt;Please %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sort by</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last modified</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Personal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Group</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shared</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Libraries</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Which libraries to show</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to get libraries information:&lt;br/&gt;%1&lt;br/&gt;Please %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;b&gt;%1&lt;/b&gt; — the library list could not be updated: %2 The libraries shown are the last known. &lt;a href=&quot;#&quot;&gt;%3&lt;/a&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Offline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not updated</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the server did not answer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search libraries</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SearchBar</name>
    <message>
        <source>Clear the search</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SearchResultListView</name>
    <message>
        <source>&amp;Show in folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show in folder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SearchTab</name>
    <message>
        <source>Search files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to search&lt;br/&gt;Please %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search results</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No results for “%1”&lt;br/&gt;Check the spelling or try a shorter keyword.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type three or more characters of a file name to search your libraries.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ServerStatusDialog</name>
    <message>
        <source>Server Connection Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Servers connection status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>checking</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>disconnected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Servers</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SetRepoPasswordDialog</name>
    <message>
        <source>Please provide the library password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This directory is password protected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter the password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incorrect password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Proxy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sync daemon did not accept these settings; they keep their previous values:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The proxy host address can&apos;t be empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The proxy port is incorrect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Proxy username can&apos;t be empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Proxy password can&apos;t be empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Configuration directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preparing directory migration...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The new configuration directory can&apos;t be inside the current .zelvora_config or .zelvora_data directory.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The selected configuration directory points to a file, not a folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The selected configuration directory can&apos;t be created.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The selected target path points to a file, not a folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The selected configuration directory already contains %1. Please choose an empty target location.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Moving the directories back...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1

Not everything could be put back:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Moving .zelvora_config...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fast move is not possible for .zelvora_config. Copying instead...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>current configuration directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the new configuration directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Moving .zelvora_data...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fast move is not possible for .zelvora_data. Copying instead...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>current data directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the new data directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preparing default folder...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to create the default folder %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Updating configuration files...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sync daemon did not stop, so nothing was moved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a folder for .zelvora_config and .zelvora_data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a folder used by the setup wizard for downloads</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto start %1 after login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Without certificate checks the client cannot tell your server from an impostor: anyone on the network between you and the server can read and change your files and steal your login.

Turn off certificate checks anyway?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select configuration directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select default download folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The client must be restarted now to finish moving .zelvora_config and .zelvora_data.

Restart now?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The client must be restarted to apply your changes.

Restart now?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>      Basic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>      Advanced</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>      Language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>      Network</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide main window when started</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notify when libraries are synchronized</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Automatically lock Office files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable FinderSync Extension</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide Windows incompatibility paths Message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check for new versions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download speed limit (KB/s):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload speed limit (KB/s):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Passwords are stored unencrypted on this computer: no keyring (Secret Service) was found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep syncing a library when its local folder
has been removed or cannot be reached for another reason.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep syncing a library when its local folder is missing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep syncing a library when the server
cannot find it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep syncing a library that the server cannot find</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do not verify server certificate in HTTPS syncing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default download folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ask before deleting more than</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language (takes effect after a restart)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Username:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Host:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Proxy server requires a password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sync the temporary files of Microsoft Office and LibreOffice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The set-up wizard suggests this folder for the libraries it downloads.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder of Zelvora&apos;s settings and internal data.
Change it only if your home folder itself is synchronized, which is not recommended.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide %1 icon from the dock</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable Explorer extension</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Office documents open in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The program that opens a text document, spreadsheet or presentation when you open one in the cloud file browser.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check the metadata of encrypted libraries</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>When a file of an encrypted library cannot be decrypted, the library is reported as damaged and the sync errors say how to recover its files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Proxy type:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HTTP proxy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SOCKS5 proxy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>System proxy</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ShareDialog</name>
    <message>
        <source>Internal Link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Desktop Access Link:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy to clipboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The link is copied to the clipboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Generate link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The QR Image code is copied to the clipboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter user name or email address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to get link: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the QR code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Private</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Share</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>External share</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Internal share</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Return</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload &amp;&amp; Download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add a time limit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Days</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Link:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Link preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Direct download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Embedded web link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set Permission</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preview and download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preview only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share to user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Permission</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User name or email address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read-Write</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read-Only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shared To</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share to group</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Group</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Group name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Internal link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Internal Link:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter the group name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload link</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ShareTargets</name>
    <message>
        <source>Failed to get your groups and contacts information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to get share information of the folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter the username</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Already shared to user %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter the group name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Several groups are named &quot;%1&quot;: please choose one from the list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No such group &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Already shared to group %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The previous operation is still in progres</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User Share Process</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Group Share Process</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share Operation Failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Updated successfully</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Removed successfully</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update Share Operation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove the share with group %1?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Removed Share Operation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove the share with user %1?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SharedItemDelegate</name>
    <message>
        <source>Read Write</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read Only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove Share</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SharedItemsTableModel</name>
    <message>
        <source>Read Only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read Write</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click to edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Created by %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The previous operation is still in progres</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Group</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Permission</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SharedItemsTableView</name>
    <message>
        <source>Shared with</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not shared with anyone yet. Add people above to share it.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SharedLinkDialog</name>
    <message>
        <source>Share Link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download Link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expire days</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share link:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy to clipboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Direct Download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Generate link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The shared link is copied to the clipboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The expire days must be at least 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to generate share link: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ShibLoginDialog</name>
    <message>
        <source>SSO Login</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SslConfirmDialog</name>
    <message>
        <source>Untrusted Connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 uses an invalid security certificate. The connection may be insecure. Do you want to continue?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current RSA key fingerprint is %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous RSA key fingerprint is %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remember my choice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StarredFilesListView</name>
    <message>
        <source>&amp;Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open this file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>view on &amp;Web</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>view this file on website</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StarredFilesTab</name>
    <message>
        <source>Failed to get starred files information&lt;br/&gt;Please %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You have no starred files yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Starred files</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SyncErrorStore</name>
    <message>
        <source>failed to open sync error id database</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SyncErrorsDialog</name>
    <message>
        <source>No sync errors.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to delete all synchronization errors?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete file sync error failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File sync errors</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete all</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SyncErrorsTableView</name>
    <message>
        <source>Delete file sync error failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete removes the current error, Enter opens its local folder, Ctrl+Enter its web page, Space shows or hides its details.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library of &quot;%1&quot; is not synced on this computer any more.
Clear the error, or sync the library again to see it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The page of &quot;%1&quot; could not be looked up on the server: %2
Check the connection and try again.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SyncErrorsViewDelegate</name>
    <message>
        <source>Delete error message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open local folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expand details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open in browser</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TitleWidget</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UninstallHelperDialog</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uninstall %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to remove the %1 account information?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Removing account information...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UploadExchange</name>
    <message>
        <source>Operation canceled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Socket operation timed out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server&apos;s answer is too large</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection closed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server&apos;s answer could not be read</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UploadLinkDialog</name>
    <message>
        <source>Upload Link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload link:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy to clipboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WizardFolders</name>
    <message>
        <source>The folder %1 is the top of a mounted drive and cannot be synced. Please choose a folder inside it.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WizardLibraryForm</name>
    <message>
        <source>1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a local folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Selected library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password for this library:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Selected local folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select another folder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WizardLibraryPage</name>
    <message>
        <source>Select local folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please log in to your account first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please choose the folder to sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter the password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to get repo download information:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password is incorrect. Please check it and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Synchronize a library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download a library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Synchronize a local folder with a library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download and synchronize a library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please choose a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select a library to synchronize.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WizardRepoList</name>
    <message>
        <source>Libraries</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WizardSync</name>
    <message>
        <source>Select folder for sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; folder is not exist, please choose a existing folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; not a folder, please choose a different folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conflicting with existing library &quot;%1&quot;, please choose a different folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to add download task:
 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select the library to synchronize</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Wizard_download</name>
    <message>
        <source>There is no folder to put the default library in. Please choose one in the settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>My data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to download default library:
 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to get repo download information:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to try again?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select folder for download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Partitions cannot be synchronized, please select a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library name &quot;%1&quot; cannot be used as a folder name in %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conflicting with existing file &quot;%1&quot;, please choose a different folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conflicting with existing library &quot;%1&quot;, please choose a different folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;p style=&quot;line-height: 1.5;&quot;&gt;The folder &quot;%1&quot; already exists. &lt;br/&gt;Are you sure to sync with it (contents will be merged)?&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click No to sync with a new folder instead</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to find an alternative folder name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to add download task:
 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your organization disables putting a library outside %1 folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your folder &quot;%1&quot; is set up. Put the files you want to keep in sync with the cloud into it; you can also synchronize other local folders with the cloud.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set-up complete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select the library to download</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Wizard_main_page</name>
    <message>
        <source>Please select an option</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please log in to your account first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set-up wizard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>What do you want to do?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload local folder to the cloud</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>statustip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>whatsthistip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Synchronization</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Details: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Synchronize an existing local folder with a new library.&lt;br/&gt;
Select a local folder and give the library a name.&lt;br/&gt;&lt;br/&gt;
All changes to the data will then be updated automatically.&lt;br/&gt;&lt;br/&gt;
→ Perfect for getting started with Zelvora.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Synchronize local folder and library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Synchronize an existing local folder with an existing library and set up synchronization.&lt;br/&gt;
Use an existing local folder and an existing library.&lt;br/&gt;&lt;br/&gt;
→ Perfect for setting up a new synchronization or if the libraries already exist in the cloud.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download library to your computer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create a new folder on your computer and synchronize it with an existing library.&lt;br/&gt;
The library must already exist.&lt;br/&gt;&lt;br/&gt;
→ Perfect for setting up on another device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Select a local folder to upload it securely to the cloud and create a corresponding library.&lt;br&gt;This protects your data from loss and allows access at any time, regardless of location.&lt;/p&gt;&lt;p&gt;The process may vary depending on the amount of data and internet speed.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Download a library to create a new local folder on your computer.&lt;/p&gt;&lt;p&gt;This allows you to access and edit cloud data directly on your desktop, with changes automatically synchronized.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Synchronize an existing local folder with a library to always have the latest versions of your files on both platforms.&lt;/p&gt;&lt;p&gt;Ideal for seamless collaboration and minimizing version conflicts, regardless of where you work.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Wizard_setup</name>
    <message>
        <source>Please log in to your account first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WizardPage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select one of the two options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;b&gt;Individual configuration:&lt;/b&gt; Access further configuration options to customize the synchronization exactly to your needs.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;b&gt;Start immediately:&lt;/b&gt; Use the preconfigured &quot;zelvora&quot; folder for easy synchronization with your computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Simple set-up:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Advanced set-up:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>YesNoBox</name>
    <message>
        <source>Confirm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>YesNoCancelBox</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>wizard_done</name>
    <message>
        <source>Done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Done!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restart wizard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finish wizard</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>wizard_summary</name>
    <message>
        <source>Summary</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You have selected this configuration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Synchronize the local folder &quot;localFolderPlaceholder&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Selected library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Selected local folder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
