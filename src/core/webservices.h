#pragma once
// Routines that reach outside services or the desktop, none of them called from a
// menu: the postal-code and credit-check web services, the invoice e-mail, the browser
// windows, the map page, the media viewers, a program started without a shell, key
// presses sent to the focused field and the state-registration library. Addresses,
// accounts and passwords are settings; none is logged.
#include <QString>

namespace pemk::core {

// Settings the routines read.
namespace webkeys {
inline constexpr const char* PostalCodeUrl = "web/postalCodeUrl";      // answers XML for ?cep=
inline constexpr const char* CreditCheckUrl = "web/creditCheckUrl";    // SOAP end point
inline constexpr const char* CreditCheckAccount = "creditCheck/account";
inline constexpr const char* CreditCheckPassword = "creditCheck/password";
inline constexpr const char* ChatUrl = "web/chatUrl";
inline constexpr const char* MapsGeocodeUrl = "web/mapsGeocodeUrl";    // answers JSON for ?address=
inline constexpr const char* MapsPageUrl = "web/mapsPageUrl";          // map page shown in the frame
inline constexpr const char* SmtpHost = "mail/smtpHost";
inline constexpr const char* SmtpPort = "mail/smtpPort";
inline constexpr const char* SmtpSecurity = "mail/smtpSecurity";      // "starttls" (default) or "ssl"
inline constexpr const char* SmtpSender = "mail/sender";
inline constexpr const char* SmtpPassword = "mail/password";
inline constexpr const char* SmtpCaFile = "mail/caFile";              // optional: certificates to trust
} // namespace webkeys

// The answer of the postal-code service.
struct PostalAddress {
    QString resultado, resultado_txt, uf, cidade, tipo_logradouro, logradouro, bairro;
};
// Reads the service's XML answer.
PostalAddress parsePostalAnswer(const QByteArray& xml);

// Looks a postal code up and shows the address ("DLG_RETORNO_CONSULTA_CEP"). Not 8
// digits: "Cep Inválido" and false. "Erro na conexão: " and the error when the service
// cannot be reached; "Ocorreu um Erro Inesperado , Envie outro CEP" for an empty answer.
bool CONSULTARCEP(const QString& cep);

// The credit check (SOAP operation ConsultaSimplesSERASA with the configured account and
// password); the answer goes to the debugging output only. The password is sent only
// over HTTPS (or to this machine).
void CONSULTA_CPFCNPJ_WEB(const QString& document);
void CONSULTA_CPFCNPJ_WEB2(const QString& document);
// The request's body as sent (values escaped).
QByteArray creditCheckRequest(const QString& account, const QString& password, const QString& document);
// The dialog "CONSULTA_SERASA": a document field and a button that runs the check.
void TELA_DADOS();

// Whether the mail settings are complete; the first one missing is named ("Servidor SMTP
// Não Informado", "Porta SMTP Não Informada", "E-mail do Remetente Não Informado",
// "Senha do E-mail do Remetente Não Informada", title "Aviso").
bool CONFIG_MAIL();
// The link of a service invoice sent to a customer.
struct InvoiceMail {
    QString to, subject, link;
};
// Sends it over SMTP with TLS from the configured sender; a failure is shown.
bool ENVIA_MAIL(const InvoiceMail& mail);

// "http://" + host in the desktop's browser. Always true.
bool INTERNET_EXPLORER(const QString& host);
// The configured live-chat page in the browser when connected; otherwise "A Internet
// não está Conectada".
void CHATMSN();
// Finds the address through the configured geocoding service, writes "c:\mapa.htm" with
// an 800 x 600 frame of the map and shows it; "Erro na busca" (title "Maps Google")
// when nothing is found.
void MAPSGOOGLE(const QString& name, const QString& street, const QString& number, const QString& city,
                const QString& state);

// Starts a program with its arguments (no shell); 1 when it started, 0 otherwise.
int RUNOUTLOOK(const QString& command);

// A blank and then a Tab sent to the focused field.
void KEY_EVENT();
// One key press (flags bit 2: the release) of a Windows key code sent to the focused field.
int KEYBD_EVENT(int key, int scanCode = 0, int flags = 0, int extra = 0);

// The file shown by the desktop's default application.
void MOSTRARWMP(const QString& file, const QString& title = {});
void ACTIVAWMP(const QString& file, const QString& title = {});
void MOSTRARFLASH(const QString& file, const QString& title = {});
void ACTIVAFLASH(const QString& file, const QString& title = {});

// The state-registration check of the outside library "DLLINSCE32.DLL" (0 = valid);
// -1 after the load-failure message.
int CON_INSC(const QString& registration, const QString& state);
int IE(const QString& registration, const QString& state);
// "." and "-" removed, then IE; a nonzero answer shows "Numero de Inscrição inválido".
bool VALIDIE(const QString& registration, const QString& state);

} // namespace pemk::core
