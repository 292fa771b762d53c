/*
 * Turns an errno value into a short French clause, uncapitalised and without a full stop, through
 * a single switch that keeps no state.
 */
#include "files/SystemError.h"

#include <cerrno>

// The number comes from the caller and errno itself is not read, so calls made since the failure
// cannot change the wording.
QString SystemReason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("accès refusé");
    case EROFS:
        return QStringLiteral("le support est en lecture seule");
    case ENOSPC:
    // A used-up quota reads as a full disk, even if the disk still has room for others.
    case EDQUOT:
        return QStringLiteral("le disque est plein");
    case EFBIG:
        return QStringLiteral("le fichier dépasse la taille permise sur ce support");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("le dossier n'existe pas");
    case EISDIR:
        return QStringLiteral("un dossier porte déjà ce nom");
    case ENAMETOOLONG:
        return QStringLiteral("le nom est trop long");
    case ELOOP:
        return QStringLiteral("les liens symboliques du chemin forment une boucle");
    case EINVAL:
    case EILSEQ:
        return QStringLiteral("le système refuse ce nom");
    case EBADF:
        return QStringLiteral("il n'est pas ouvert pour cet usage");
    case EIO:
        return QStringLiteral("erreur d'entrée-sortie du support");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("trop de fichiers sont ouverts");
    case ENOMEM:
        return QStringLiteral("la mémoire manque");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("le fichier est occupé");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("le support n'est pas disponible");
    // Seen only where SIGPIPE is ignored, blocked or handled: by default the signal ends the
    // process first.
    case EPIPE:
        return QStringLiteral("le programme qui lisait la sortie s'est arrêté");
    // An unlisted value keeps its number: 110 gives "erreur système 110".
    default:
        return QStringLiteral("erreur système %1").arg(error);
    }
}
