// The file logger: a ring of size-bounded UTF-16 log files per product and executable
// under the machine-wide application-data folder, configured by two "log.ini" files and
// shared by every process of the same executable through one named mutex.
#pragma once

#include "CvLog.h"

#define CVLOG_MUTEX_NAME_CCH 520
#define CVLOG_MESSAGE_CCH 4160

class CCvFileLog : public CCvLog<CCvFileLog> {
 public:
  DWORD WriteRecord(LPCWSTR pszSourceFile, LPCWSTR pszFunction, INT nLine, DWORD dwSeverity,
                    LPCWSTR pszMessage) override;
  DWORD Initialize(LPCWSTR pszModuleName, HMODULE hModule, LPCWSTR pszFileSuffix) override;
  DWORD Uninitialize() override;
  DWORD LogNormal(LPCWSTR pszSourceFile, LPCWSTR pszFunction, INT nLine, LPCWSTR pszFormat,
                  STRSAFE_ARGS args) override;
  DWORD LogError(LPCWSTR pszSourceFile, LPCWSTR pszFunction, INT nLine, LPCWSTR pszFormat,
                 STRSAFE_ARGS args) override;
  DWORD LogWarning(LPCWSTR pszSourceFile, LPCWSTR pszFunction, INT nLine, LPCWSTR pszFormat,
                   STRSAFE_ARGS args) override;
  DWORD LogCritical(LPCWSTR pszSourceFile, LPCWSTR pszFunction, INT nLine, LPCWSTR pszFormat,
                    STRSAFE_ARGS args) override;
  DWORD LogInformation(LPCWSTR pszSourceFile, LPCWSTR pszFunction, INT nLine, LPCWSTR pszFormat,
                       STRSAFE_ARGS args) override;
  BOOL IsSeverityEnabled(DWORD dwSeverity) override;
  LONG AddRef() override;
  LONG Release() override;

  using CCvLog<CCvFileLog>::LogNormal;
  using CCvLog<CCvFileLog>::LogError;
  using CCvLog<CCvFileLog>::LogWarning;
  using CCvLog<CCvFileLog>::LogCritical;
  using CCvLog<CCvFileLog>::LogInformation;

  // Read-only views for the tools that show a logger's files.
  LPCWSTR GetLogFolder() const { return m_pszLogFolder; }
  LPCWSTR GetGlobalConfigPath() const { return m_pszGlobalConfigPath; }
  LPCWSTR GetExeConfigPath() const { return m_pszExeConfigPath; }
  LPCWSTR GetExeBaseName() const { return m_pszExeBaseName; }
  DWORD GetMaxSize() const { return m_dwMaxSize; }
  DWORD GetMaxEntries() const { return m_dwMaxEntries; }
  DWORD GetSeverity() const { return m_dwSeverity; }
  DWORD GetOptions() const { return m_dwOptions; }
  BOOL IsEnabled() const { return m_bEnabled; }

 private:
  // Only the factory makes loggers: it creates the mutex that every writer waits for, and
  // hands the logger out with its one reference. Release destroys it.
  friend DWORD CreateFileLog(LPCWSTR pszModuleName, HMODULE hModule, LPCWSTR pszFileSuffix, CCvFileLog** ppLog);
  CCvFileLog();
  ~CCvFileLog() override;

  // Shared by the factory and Initialize.
  DWORD InitializeInternal(LPCWSTR pszModuleName, HMODULE hModule, LPCWSTR pszFileSuffix);
  DWORD CreateMutexObject();
  DWORD LogFormatted(DWORD dwSeverity, LPCWSTR pszSourceFile, LPCWSTR pszFunction, INT nLine,
                     LPCWSTR pszFormat, STRSAFE_ARGS args);
  DWORD SplitExecutablePath(HMODULE hModule);
  DWORD ComputeFolders();
  void ReadConfiguration();
  void ReadConfigValue(LPCWSTR pszKey, DWORD* pdwValue, DWORD dwMin, DWORD dwMax);
  DWORD OpenCurrentLogFile();
  DWORD CreateLogFile(DWORD dwIndex);
  DWORD FormatLogFileName(DWORD dwIndex, LPWSTR pszPath, DWORD cchPath);
  DWORD StoreLastLogIdx(DWORD dwIndex);
  void Reset();

  BOOL m_bInitialized;
  LPWSTR m_pszModuleName;
  LPWSTR m_pszExeBaseName;
  LPWSTR m_pszModuleFileName;
  DWORD m_dwProcessId;
  LPWSTR m_pszFileSuffix;
  LPWSTR m_pszLogFolder;
  HANDLE m_hFile;
  LONG volatile m_lRefCount;
  WCHAR m_szMutexName[CVLOG_MUTEX_NAME_CCH];
  HANDLE m_hMutex;
  DWORD m_dwMaxSize;
  DWORD m_dwMaxEntries;
  DWORD m_dwSeverity;
  DWORD m_dwOptions;
  LPWSTR m_pszGlobalConfigPath;
  LPWSTR m_pszExeConfigPath;
  BOOL m_bEnabled;
};

// Creates and initialises a logger holding one reference; *ppLog stays null on failure.
DWORD CreateFileLog(LPCWSTR pszModuleName, HMODULE hModule, LPCWSTR pszFileSuffix, CCvFileLog** ppLog);

// Builds the text of one record (without terminator) into a buffer allocated from the
// process heap; the caller frees it with HeapFree. Options are the record field bits.
DWORD BuildLogRecord(const SYSTEMTIME& time, DWORD dwSeverity, LPCWSTR pszModuleFileName, DWORD dwProcessId,
                     DWORD dwThreadId, LPCWSTR pszSourceFile, INT nLine, LPCWSTR pszFunction,
                     LPCWSTR pszMessage, DWORD dwOptions, LPWSTR* ppszRecord, DWORD* pcchRecord);

// Deletes a file at the next restart of the machine.
DWORD ScheduleDeleteAtRestart(LPCWSTR pszPath);

// Creates a folder with every missing parent; a plain file in the way is removed.
BOOL CreateLogFolder(LPCWSTR pszPath);
