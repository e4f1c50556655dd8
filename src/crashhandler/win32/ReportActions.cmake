# Save and Mail of the box on Windows: the assistant's forms, the save
# dialog, the sending progress, the screenshot and the mail routes after
# SMTP. Included by this folder's CMakeLists.txt; the box links it.
tarnwell_library(crashhandler_win32_actions
  AssistantFormWindow.cpp
  AssistantFormWindow.h
  ContactFormWindow.cpp
  ContactFormWindow.h
  DetailsFormWindow.cpp
  DetailsFormWindow.h
  FormLayout.cpp
  FormLayout.h
  MapiRoute.cpp
  MapiRoute.h
  ScrShotFormWindow.cpp
  ScrShotFormWindow.h
  ScreenImage.cpp
  ScreenImage.h
  SendProgressWindow.cpp
  SendProgressWindow.h
  ShellMailtoRoute.cpp
  ShellMailtoRoute.h
  TimeLimitedCall.cpp
  TimeLimitedCall.h
  Win32Assistant.cpp
  Win32Assistant.h
  Win32MailRoutes.cpp
  Win32ReportActions.cpp
  Win32ReportActions.h
  WindowText.cpp
  WindowText.h
)
target_link_libraries(tarnwell_crashhandler_win32_actions
  PUBLIC tarnwell::crashhandler_actions tarnwell::crashhandler_mail tarnwell::os
  PRIVATE user32 gdi32 comdlg32 shell32 ole32 uuid windowscodecs dwmapi)
