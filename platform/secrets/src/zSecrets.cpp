#include "zSecrets.h"

#include <libsecret/secret.h>

#include "zErrors.h"

namespace {

// Matched by name too, so that passwords other programs keep under the
// same attribute names are never read or cleared here.
const SecretSchema kSchema = {
	"org.vantrel.Password",
	SECRET_SCHEMA_NONE,
	{
		{"url", SECRET_SCHEMA_ATTRIBUTE_STRING},
		{"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
		{nullptr, SecretSchemaAttributeType(0)},
	},
	0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

bool key_is_valid(const char* url, const char* user)
{
	return url != nullptr && *url != '\0' && user != nullptr;
}

// The error's message may name the service or the bus, never the secret;
// it is dropped all the same, since the caller only needs to know that
// the service is not there.
int32_t take_error(GError* error)
{
	if (error == nullptr)
		return 0;
	g_error_free(error);
	return zerr_unavailable;
}

}  // namespace

int32_t zSecrets::Store(const char* url, const char* user, const char* password)
{
	if (!key_is_valid(url, user) || password == nullptr || *password == '\0')
		return zerr_bad_argument;
	gchar* label = g_strdup_printf("%s at %s", user, url);
	GError* error = nullptr;
	const gboolean stored = secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label, password,
		nullptr, &error, "url", url, "user", user, nullptr);
	g_free(label);
	const int32_t err = take_error(error);
	return err != 0 ? err : stored ? 0 : zerr_unavailable;
}

int32_t zSecrets::Lookup(const char* url, const char* user, std::string* outPassword)
{
	if (outPassword == nullptr)
		return zerr_bad_argument;
	outPassword->clear();
	if (!key_is_valid(url, user))
		return zerr_bad_argument;
	GError* error = nullptr;
	gchar* password = secret_password_lookup_sync(&kSchema, nullptr, &error, "url", url, "user", user, nullptr);
	if (const int32_t err = take_error(error); err != 0) {
		secret_password_free(password);
		return err;
	}
	if (password == nullptr)
		return zerr_not_found;
	outPassword->assign(password);
	// Wipes the service's copy before it is freed.
	secret_password_free(password);
	return 0;
}

int32_t zSecrets::Clear(const char* url, const char* user)
{
	if (!key_is_valid(url, user))
		return zerr_bad_argument;
	GError* error = nullptr;
	secret_password_clear_sync(&kSchema, nullptr, &error, "url", url, "user", user, nullptr);
	return take_error(error);
}
