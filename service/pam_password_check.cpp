#include "service/pam_password_check.h"

#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>

namespace qvsvc {
namespace {

// Answers every hidden prompt with the password and every other message
// with nothing: there is nobody to read them.
int converse(int count, const pam_message** messages, pam_response** responses, void* data) {
    if (count <= 0 || count > PAM_MAX_NUM_MSG) {
        return PAM_CONV_ERR;
    }
    auto* replies = static_cast<pam_response*>(std::calloc(static_cast<size_t>(count), sizeof(pam_response)));
    if (!replies) {
        return PAM_BUF_ERR;
    }
    for (int i = 0; i < count; ++i) {
        if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF) {
            replies[i].resp = strdup(static_cast<const char*>(data));
        }
    }
    *responses = replies;
    return PAM_SUCCESS;
}

}  // namespace

bool PamPasswordCheck::verify(const std::string& user, const char* password) {
    pam_conv conversation{converse, const_cast<char*>(password)};
    pam_handle_t* handle = nullptr;
    if (pam_start(kService, user.c_str(), &conversation, &handle) != PAM_SUCCESS) {
        return false;
    }
    int rc = pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    if (rc == PAM_SUCCESS) {
        rc = pam_acct_mgmt(handle, PAM_SILENT);
    }
    pam_end(handle, rc);
    return rc == PAM_SUCCESS;
}

}  // namespace qvsvc
